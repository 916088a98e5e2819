// Updater benchmarks, each subject beside its baseline from the same run:
//   - downloading a 200 MB file over HTTPS on loopback: UpdateWorker against the curl program
//     (goal: worker throughput / curl throughput >= 0.95);
//   - applying a 2,000-file archive over an installation: ApplyZipUpdate (staging, replacing by
//     rename, old files kept aside until the end) against extracting the same items directly;
//   - the check of what the programs of an update load, on files made to cost it all it has (a run
//     path named in 1,024 entries, a library needed by two million, a hash chain that loops, a
//     program needing 1,100 libraries) against the check of this build's own updater and library:
//     each reports its time over the baseline's ("over_baseline"; goal: at most the ratio of the
//     bytes each needs the loader to read, a few dozen) and the peak of its memory over what the
//     process held before ("peak_MiB", measured once in a child process; goal: under 16).
// The server is the tests' Python HTTPS server with a CA made by openssl for this run.

#include "updater/ApplyZipUpdate.h"
#include "updater/FileUtil.h"
#include "updater/ProgramLibraries.h"
#include "updater/UpdateWorker.h"
#include "updater/UpdaterLog.h"
#include "ui/core/ZipArchiveReader.h"

#include "tests/updater/ElfFixture.h"
#include "tests/updater/InChild.h"
#include "tests/updater/TestFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr size_t kDownloadBytes = 200u << 20;
constexpr int kArchiveFiles = 2000;

// One folder, one CA, one server and the fixtures for the whole run.
class BenchWorld {
public:
    static BenchWorld& Get()
    {
        static BenchWorld world;
        return world;
    }
    ~BenchWorld()
    {
        if (m_server > 0) {
            kill(m_server, SIGTERM);
            waitpid(m_server, nullptr, 0);
        }
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    bool Ready() const { return !m_port.empty(); }
    std::string Url(const std::string& name) const { return "https://127.0.0.1:" + m_port + "/" + name; }
    std::string Path(const std::string& name) const { return m_root + "/" + name; }
    const std::string& Source() const { return m_source; }

private:
    BenchWorld()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/upd-bench-XXXXXX";
        m_root = mkdtemp(pattern.data());
        m_source = QUILL_SOURCE_DIR;  // a compiler cache may give __FILE__ relative to the build
        fs::create_directories(Path("www"));
        std::ofstream(Path("www/big.bin"), std::ios::binary).seekp(kDownloadBytes - 1) << 'x';
        if (!MakeCertificates() || !MakeArchive() || !StartServer())
            return;
        setenv("QUILL_UPDATE_CA_FILE", Path("ca.pem").c_str(), 1);
    }

    bool MakeCertificates() const
    {
        std::ofstream(Path("server.ext")) << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n";
        const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        const std::string command = "(cd '" + m_root + "' && openssl req -x509" + ec
            + " -keyout ca.key -out ca.pem -days 2 -subj /CN=BenchCA && openssl req" + ec
            + " -keyout server.key -out server.csr -subj /CN=127.0.0.1 && openssl x509 -req -in server.csr -CA ca.pem"
              " -CAkey ca.key -CAcreateserial -out server.pem -days 2 -extfile server.ext) >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

    bool MakeArchive() const
    {
        const std::string script = "import zipfile\n"
            "with zipfile.ZipFile('" + Path("update.zip") + "', 'w', zipfile.ZIP_DEFLATED) as z:\n"
            "    for i in range(" + std::to_string(kArchiveFiles) + "):\n"
            "        z.writestr('lib/d%02d/f%04d.dat' % (i % 40, i), ('payload %d ' % i) * 200)\n";
        std::ofstream(Path("make_zip.py")) << script;
        return std::system(("python3 '" + Path("make_zip.py") + "'").c_str()) == 0;
    }

    bool StartServer()
    {
        const std::string server = m_source + "/tests/updater/fixtures/https_server.py";
        const std::string cert = Path("server.pem"), key = Path("server.key"), www = Path("www"), port = Path("port");
        const char* argv[] = { "/usr/bin/python3", server.c_str(), cert.c_str(), key.c_str(), www.c_str(), port.c_str(), nullptr };
        if (posix_spawn(&m_server, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
            return false;
        for (int i = 0; i < 500 && !fs::exists(port); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream(port) >> m_port;
        return !m_port.empty();
    }

    std::string m_root, m_source, m_port;
    pid_t m_server { -1 };
};

void BM_DownloadCurlProgram(benchmark::State& state)
{
    BenchWorld& world = BenchWorld::Get();
    if (!world.Ready())
        return state.SkipWithError("no test server");
    const std::string command = "curl -s -f --cacert '" + world.Path("ca.pem") + "' -o '" + world.Path("curl.bin") + "' "
        + world.Url("big.bin");
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            return state.SkipWithError("curl failed");
        fs::remove(world.Path("curl.bin"));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDownloadBytes));
}

void BM_DownloadUpdateWorker(benchmark::State& state)
{
    BenchWorld& world = BenchWorld::Get();
    if (!world.Ready())
        return state.SkipWithError("no test server");
    for (auto _ : state) {
        UpdateWorker worker(world.Url("big.bin"), world.Path("worker.bin"), UpdateWorker::kDownload);
        worker.Start();
        while (worker.GetDownloadResult() == UpdateWorker::DownloadResult::kPending)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (worker.GetDownloadResult() != UpdateWorker::DownloadResult::kSucceeded)
            return state.SkipWithError("download failed");
        fs::remove(world.Path("worker.bin"));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDownloadBytes));
}

void BM_ExtractArchiveDirectly(benchmark::State& state)
{
    BenchWorld& world = BenchWorld::Get();
    const std::wstring target = AnsiToWide(world.Path("direct/"));
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(world.Path("direct"));  // fresh files, as the apply's staging folder has
        state.ResumeTiming();
        SkinUI::ZipHandle* archive = SkinUI::ZipReaderOpenFile(AnsiToWide(world.Path("update.zip")).c_str(), nullptr);
        SkinUI::ZipItemRecord record {};
        SkinUI::ZipReaderGetItem(archive, -1, &record);
        for (int i = 0, count = record.index; i < count; ++i) {
            SkinUI::ZipReaderGetItem(archive, i, &record);
            SkinUI::ZipReaderExtractToFile(archive, i, (target + record.name).c_str());
        }
        SkinUI::ZipReaderClose(archive);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kArchiveFiles);
}

void BM_ApplyZipUpdate(benchmark::State& state)
{
    BenchWorld& world = BenchWorld::Get();
    const std::wstring install = AnsiToWide(world.Path("install"));
    const std::wstring temp = AnsiToWide(world.Path("tmp/"));
    fs::create_directories(world.Path("tmp"));
    ApplyZipOptions options;
    options.logUnit = "bench";
    for (auto _ : state) {
        if (!ApplyZipUpdate(AnsiToWide(world.Path("update.zip")), temp, install, options))
            return state.SkipWithError("apply failed");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kArchiveFiles);
}

// An installation and the files an update brings into it, made once for a case of the check.
struct CheckCase {
    std::string install;
    std::vector<BroughtFile> brought;
};

void Bring(CheckCase& check, const std::string& name, const std::string& bytes)
{
    const std::string staged = check.install + "-stage/" + name;
    fs::create_directories(fs::path(staged).parent_path());
    std::ofstream(staged, std::ios::binary) << bytes;
    check.brought.push_back({ name, staged, false });
}

std::string Library(const std::string& defines)
{
    return MakeElf({ {}, "", "", "", "", { defines }, {} });
}

// The cases, by number: the build's own updater and library (the baseline), then the costly ones.
CheckCase MakeCheckCase(int which)
{
    BenchWorld& world = BenchWorld::Get();
    CheckCase check { world.Path("check-" + std::to_string(which)), {} };
    fs::create_directories(check.install);
    const std::string interpreter = ThisMachinesInterpreter();
    if (which == 0) {
        // This benchmark program's folder holds the build's programs and library.
        const fs::path programs = fs::read_symlink("/proc/self/exe").parent_path();
        for (const auto& entry : fs::directory_iterator(programs)) {
            const std::string name = entry.path().filename().string();
            if (name == "vkupdate" || name.rfind("libSkinUI.so.", 0) == 0)
                Bring(check, name, ReadText(entry.path().string()));
        }
    } else if (which == 1) {
        std::string folders;
        for (int i = 0; i < 4000; ++i)
            folders += "/nowhere/" + std::to_string(i) + ":";
        ElfShape shape { { "libq.so" }, "", folders + "$ORIGIN", "", interpreter, {}, { "q_entry" } };
        shape.runPathEntries = 1024;
        Bring(check, "app", MakeElf(shape));
        Bring(check, "libq.so", Library("q_entry"));
    } else if (which == 2) {
        ElfShape shape { { "libquill-needed-again-and-again.so" }, "", "$ORIGIN", "", interpreter, {}, { "q_entry" } };
        shape.neededEntries = 2000000;
        Bring(check, "app", MakeElf(shape));
        Bring(check, "libquill-needed-again-and-again.so", Library("q_entry"));
    } else if (which == 3) {
        ElfShape looping { {}, "libq.so", "", "", "", { "q_alpha", "q_beta", "q_entry" }, {} };
        looping.chainLoops = true;
        Bring(check, "app", MakeElf({ { "libq.so" }, "", "$ORIGIN", "", interpreter, {}, { "q_missing" } }));
        Bring(check, "libq.so", MakeElf(looping));
    } else {
        std::vector<std::string> needed;
        for (int i = 0; i < 1100; ++i) {
            needed.push_back("libpart" + std::to_string(i) + ".so");
            Bring(check, needed.back(), Library("part" + std::to_string(i)));
        }
        Bring(check, "app", MakeElf({ needed, "", "$ORIGIN", "", interpreter, {}, { "part1099" } }));
    }
    return check;
}

double g_baselineSeconds = 0;

void BM_CheckProgramLibraries(benchmark::State& state)
{
    const CheckCase check = MakeCheckCase(static_cast<int>(state.range(0)));
    const auto run = [&] { return CheckProgramLibraries(check.install, check.brought, ThisMachinesLoader(), [] { return false; }); };
    const ChildReport once = ReportFromChild([&] { return run().failure; });
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(run());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
    if (state.range(0) == 0)
        g_baselineSeconds = seconds;
    state.counters["peak_MiB"] = double(once.peakGrowthKb) / 1024;
    if (g_baselineSeconds > 0)
        state.counters["over_baseline"] = seconds / g_baselineSeconds;
    state.SetLabel(once.text.empty() ? "applies" : once.text.substr(0, 60));
}

}  // namespace

BENCHMARK(BM_CheckProgramLibraries)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DownloadCurlProgram)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_DownloadUpdateWorker)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_ExtractArchiveDirectly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApplyZipUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    google::InitGoogleLogging(argv[0]);
    FLAGS_minloglevel = google::GLOG_ERROR;  // 2,000 "copy ok" lines per apply would measure stderr
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
