// The vkupdate program end to end: an installation with the program, its library and an editor
// stamped 1.9.9.9, a local HTTPS server with a CA made here, and an update document offering
// 2.0.0.0 as a zip archive.

#include "BuildIdentity.h"
#include "HttpsTestServer.h"
#include "PreviousRelease.h"
#include "support/SampledSteps.h"
#include "updater/CommitRecord.h"
#include "updater/InterruptedUpdate.h"
#include "updater/WorkingFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The framework's library as the build names it: its file name carries the build's identity.
const std::string kLibrary = QUILL_SKINUI_LIBRARY;

// The name of the next release's library: as long as this one's, its identity another. The next
// release keeps this one's number; only what its library is differs.
std::string NextLibrary()
{
    std::string name = kLibrary;
    name.back() = name.back() == '9' ? '0' : static_cast<char>(name.back() + 1);
    return name;
}

// What the next release's library drops and this release's updater needs when it starts: the type
// information of the updater's windows' base class, which the loader binds before main.
const std::string kDroppedSymbol = "_ZTIN6SkinUI14WindowImplBaseE";

// The same symbol under another name of the same length that the loader's symbol hash (h * 33 + c)
// gives the same value, so the next release's library still finds it for its own updater: one
// letter one up, the next one 33 down (a lower-case letter to an upper-case one).
std::string RenamedSymbol(std::string name)
{
    for (size_t i = 0; i + 1 < name.size(); ++i) {
        if (name[i] >= 'a' && name[i] < 'z' && name[i + 1] > 'a' && name[i + 1] <= 'z') {
            ++name[i];
            name[i + 1] = static_cast<char>(name[i + 1] - 33);
            return name;
        }
    }
    return name;
}

// Replaces every mention of from by to (of the same length); the number replaced.
int ReplaceAll(std::string& bytes, const std::string& from, const std::string& to)
{
    int count = 0;
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()), ++count)
        bytes.replace(at, to.size(), to);
    return count;
}

// A program or the library of this build as the next release has it: each mention of the library's
// name is the next release's, so the loader starts that program only beside that release's library,
// and the library no longer has a symbol this release's updater needs (the next release's updater
// asks for it under its new name).
void WriteAsNextRelease(const std::string& from, const std::string& to)
{
    std::string bytes = ReadText(from);
    ReplaceAll(bytes, kLibrary, NextLibrary());
    EXPECT_GT(ReplaceAll(bytes, kDroppedSymbol, RenamedSymbol(kDroppedSymbol)), 0) << from << " has no " << kDroppedSymbol;
    WriteText(to, bytes);
    chmod(to.c_str(), 0755);
}

// The steps to stop a commit at in this run: count of 1..last drawn from seed, those of always, and
// one past the last.
std::vector<int> StepsToStopAt(int last, int count, unsigned seed, std::initializer_list<int> always)
{
    std::vector<int> steps = testsupport::SampledSteps(last, count, seed);
    steps.insert(steps.end(), always);
    std::sort(steps.begin(), steps.end());
    steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
    return steps;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class UpdaterEndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(MakeTestCertificates(m_folder / "certs"));
        fs::create_directories(Install());
        fs::create_directories(m_folder / "tmp");
        fs::create_directories(m_folder / "www");
        fs::copy_file(QUILL_BINARY_DIR "/bin/vkupdate_testhooks", Install() + "/vkupdate");
        fs::copy_file(QUILL_BINARY_DIR "/bin/" + kLibrary, Install() + "/" + kLibrary);
        fs::copy_file(QUILL_BINARY_DIR "/bin/fake_editor", Install() + "/Quillmoor");
        WriteText(Install() + "/plugins/old.so", "old plugin");
        WriteText(Install() + "/readme.txt", "old readme");
        m_editor = ReadText(Install() + "/Quillmoor");
    }

    std::string Install() const { return m_folder / "install"; }

    void StartServer(const std::string& certName = "server")
    {
        m_server = std::make_unique<HttpsTestServer>(m_folder / "certs", certName, m_folder / "www", m_folder / "port");
        m_port = m_server->Port();
        ASSERT_FALSE(m_port.empty()) << "the test server did not start";
    }

    std::string Url(const std::string& path) const { return "https://127.0.0.1:" + m_port + path; }

    // An update document with one record: upver 2.0.0.0, type 2 (archive), on.
    static std::string Document(const std::string& zipUrl, int notify = 0, int manual = 0, int on = 1,
                                const std::string& srcver = "")
    {
        return "{ \"update\": [ { \"upver\": \"2.0.0.0\", \"type\": 2, \"zipurl\": \"" + zipUrl + "\", \"on\": "
            + std::to_string(on) + ", \"notify\": " + std::to_string(notify) + ", \"manual\": " + std::to_string(manual)
            + ", \"msg\": [\"faster export\"], \"srcver\": [" + srcver + "] } ] }";
    }

    void Publish(const std::string& document) { WriteText(m_folder / "www/paypage/tmqrx/tmqrx_up.json", document); }
    void Unpublish() { fs::remove(m_folder / "www/paypage/tmqrx/tmqrx_up.json"); }

    void PublishArchive(const std::string& name, const ZipItems& items)
    {
        ASSERT_TRUE(MakeZip(m_folder / ("www/" + name), items));
    }

    std::vector<std::string> Environment(const std::string& tmp = "tmp") const
    {
        // No DISPLAY and no backend choice: a silent update needs no display at all.
        return { "HOME=" + m_folder.Path(), "TMPDIR=" + (m_folder / tmp),
                 "QUILL_UPDATE_HOST=127.0.0.1:" + m_port, "QUILL_UPDATE_CA_FILE=" + (m_folder / "certs/ca.pem"),
                 "QUILL_UPDATE_LOW_SPEED_TIME=2", "QUILL_UPDATE_LOW_SPEED_LIMIT=50000",
                 // In the sanitizer build a report must not pass for the program's own exit code 1.
                 "ASAN_OPTIONS=exitcode=86", "UBSAN_OPTIONS=halt_on_error=1:exitcode=86" };
    }

    int RunUpdater(const std::vector<std::string>& args = { "-o=tmqrx", "-e=Quillmoor", "-c=Top" })
    {
        ChildProcess updater(Command(args), Environment(), m_folder / "updater.out");
        EXPECT_TRUE(updater.Started());
        return updater.Wait(std::chrono::seconds(60));
    }

    std::vector<std::string> Command(const std::vector<std::string>& args) const
    {
        std::vector<std::string> command { Install() + "/vkupdate" };
        command.insert(command.end(), args.begin(), args.end());
        return command;
    }

    // The log lives in the user's state folder (HOME is the test's folder), never in the program's.
    std::string Log() const { return ReadText(m_folder / ".local/state/Quillmoor/vkupdate.log"); }

    // The run's work folders under the temporary folder (each run removes its own).
    std::vector<std::string> WorkFolders() const
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(m_folder / "tmp"))
            if (entry.path().filename().string().rfind("vkupdate", 0) == 0)
                found.push_back(entry.path().filename().string());
        return found;
    }

    std::map<std::string, std::string> InstalledFiles() const { return Snapshot(Install()); }

    // The next release's updater and library, made from this build's in a folder of their own.
    std::string MakeNextRelease() const
    {
        const std::string next = m_folder / "next";
        WriteAsNextRelease(Install() + "/vkupdate", next + "/vkupdate");
        WriteAsNextRelease(Install() + "/" + kLibrary, next + "/" + NextLibrary());
        return next;
    }

    // What an update works with in the installation and leaves there only while it is not whole:
    // working files, its record, its lock and its note of what it left.
    std::vector<std::string> Leftovers() const
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(Install())) {
            const std::string name = entry.path().filename().string();
            const size_t end = name.find_last_not_of("0123456789") + 1;
            const bool working = end > 6 && (name.compare(end - 6, 6, ".vkold") == 0 || name.compare(end - 6, 6, ".vknew") == 0);
            if (working || name.rfind(".vkupdate", 0) == 0)
                found.push_back(entry.path().string());
        }
        return found;
    }

    TestFolder m_folder;
    std::unique_ptr<HttpsTestServer> m_server;
    std::string m_port { "9" };
    std::string m_editor;
};

TEST_F(UpdaterEndToEnd, SilentArchiveUpdateReplacesTheFiles)
{
    StartServer();
    PublishArchive("update.zip", { { "Quillmoor", "editor 2.0" }, { "plugins/", "" }, { "plugins/new.so", "new plugin" },
                                   { "readme.txt", "new readme" } });
    // The kind of update and the file's name come from the URL's path, never its query.
    std::string document = Document(Url("/update.zip?v=2"));
    document.replace(document.find("faster export"), 13, "caf\xE9");  // one byte that is not UTF-8
    Publish(document);
    chmod((Install() + "/Quillmoor").c_str(), 0755);

    EXPECT_EQ(RunUpdater(), 1);
    const std::string log = Log();
    for (const char* line : { "] parse cloud file", "] curl success", "/install/Quillmoor copy ok",
                              "/install/plugins/new.so copy ok", "/install/readme.txt copy ok", "] APP Exit!" })
        EXPECT_TRUE(Contains(log, line)) << line << "\n" << log;
    EXPECT_EQ(ReadText(Install() + "/Quillmoor"), "editor 2.0");
    EXPECT_EQ(ReadText(Install() + "/plugins/new.so"), "new plugin");
    EXPECT_EQ(ReadText(Install() + "/plugins/old.so"), "old plugin");
    EXPECT_EQ(ReadText(Install() + "/readme.txt"), "new readme");
    struct stat info {};
    ASSERT_EQ(stat((Install() + "/Quillmoor").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    EXPECT_TRUE(WorkFolders().empty());
}

// Another user could once prepare the shared download folder (a link to a folder of theirs
// holding their own archive) or swap the archive after its check. Each run now works in a
// folder of its own, made fresh, and applies the very file it checked.
TEST_F(UpdaterEndToEnd, PreparedTemporaryFolderIsNeverUsed)
{
    StartServer();
    PublishArchive("update.zip", { { "Quillmoor", "editor 2.0" } });
    Publish(Document(Url("/update.zip")));
    fs::create_directories(m_folder / "attacker");
    ASSERT_TRUE(MakeZip(m_folder / "attacker/update.zip", { { "Quillmoor", "#!/bin/sh\necho owned\n" } }));
    fs::create_directory_symlink(m_folder / "attacker", m_folder / "tmp/vkupdate");
    const auto attacker = Snapshot(m_folder / "attacker");

    EXPECT_EQ(RunUpdater(), 1);
    EXPECT_EQ(ReadText(Install() + "/Quillmoor"), "editor 2.0") << Log();
    EXPECT_EQ(Snapshot(m_folder / "attacker"), attacker);
    EXPECT_EQ(WorkFolders(), std::vector<std::string> { "vkupdate" });  // only the planted link
}

TEST_F(UpdaterEndToEnd, SilentInstallerIsDownloadedButNeverRun)
{
    StartServer();
    WriteText(m_folder / "www/Setup.EXE", "#!/bin/sh\ntouch ran\n");
    Publish("{ \"update\": [ { \"upver\": \"2.0.0.0\", \"type\": 1, \"exeurl\": \"" + Url("/Setup.EXE")
            + "\", \"on\": 1, \"notify\": 0 } ] }");
    const auto before = InstalledFiles();
    EXPECT_EQ(RunUpdater(), 1);
    const std::string log = Log();
    EXPECT_TRUE(Contains(log, "Setup.EXE is an installer: not run")) << log;
    EXPECT_TRUE(WorkFolders().empty());
    EXPECT_EQ(InstalledFiles(), before);
    EXPECT_FALSE(fs::exists(m_folder / "ran"));
}

TEST_F(UpdaterEndToEnd, FailuresLeaveTheInstallationAsItWas)
{
    StartServer();
    PublishArchive("update.zip", { { "Quillmoor", "editor 2.0" }, { "readme.txt", "new readme" } });
    PublishArchive("evil.zip", { { "readme.txt", "new readme" }, { "../escaped.txt", "outside" } });
    struct Case {
        const char* name;
        std::string document;  // empty: none published (404)
        int exitCode;
        const char* logLine;
    };
    const Case cases[] = {
        { "document 404", "", 0, "] upinfo 0" },
        { "not json", "{ update", 0, "] parse cloud file error" },
        { "nested too deep", std::string(100000, '[') + std::string(100000, ']'), 0, "update info refused" },
        { "truncated body", Document(Url("/truncated/update.zip")), 1, "download failed" },
        { "redirect", Document(Url("/redirect/update.zip")), 1, "download failed" },
        { "download 404", Document(Url("/missing.zip")), 1, "download not started" },
        { "plain http", Document("http://127.0.0.1:" + m_port + "/update.zip"), 1, "download not started" },
        { "zip with ../ items", Document(Url("/evil.zip")), 1, "../escaped.txt refused" },
    };
    const auto before = InstalledFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.document.empty())
            Unpublish();
        else
            Publish(c.document);
        EXPECT_EQ(RunUpdater(), c.exitCode);
        const std::string log = Log();
        EXPECT_TRUE(Contains(log, c.logLine)) << log;
        EXPECT_FALSE(Contains(log, "copy ok")) << log;
        EXPECT_EQ(InstalledFiles(), before);
        EXPECT_FALSE(fs::exists(m_folder / "escaped.txt"));
        EXPECT_FALSE(fs::exists(m_folder / "tmp/escaped.txt"));
    }
}

TEST_F(UpdaterEndToEnd, StalledDownloadEndsAndASecondInstanceLeavesAtOnce)
{
    StartServer();
    PublishArchive("update.zip", { { "Quillmoor", "editor 2.0" } });
    Publish(Document(Url("/stall/update.zip")));
    const auto before = InstalledFiles();
    ChildProcess first(Command({ "-o=tmqrx", "-e=Quillmoor" }), Environment(), m_folder / "first.out");
    // The first one holds the product's lock once it has read the document; a sanitizer build of
    // it on a loaded machine can take seconds to get there.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Contains(Log(), "parse cloud file") && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(Contains(Log(), "parse cloud file")) << Log();
    // Held while the second one starts: its stall ends it 2 s into the download, and a second start
    // on a loaded machine can take longer than that to reach the lock. A stopped process keeps it.
    kill(first.Pid(), SIGSTOP);

    EXPECT_EQ(RunUpdater({ "-o", "tmqrx", "-e=Quillmoor" }), 0);  // same product: ends at once
    EXPECT_TRUE(first.Running());
    EXPECT_TRUE(Contains(Log(), "parse cloud file"));  // the second start left the log alone

    kill(first.Pid(), SIGCONT);
    EXPECT_EQ(first.Wait(std::chrono::seconds(60)), 1);
    const std::string log = Log();
    EXPECT_TRUE(Contains(log, "download failed: too slow: under 50000 bytes/s for 2 s")) << log;
    EXPECT_TRUE(Contains(log, "] APP Exit!")) << log;
    EXPECT_EQ(InstalledFiles(), before);
    EXPECT_TRUE(WorkFolders().empty());
}

// name=value in place of the environment's own name, or added.
std::vector<std::string> With(std::vector<std::string> environment, const std::string& setting)
{
    const std::string name = setting.substr(0, setting.find('=') + 1);
    for (std::string& entry : environment) {
        if (entry.rfind(name, 0) == 0) {
            entry = setting;
            return environment;
        }
    }
    environment.push_back(setting);
    return environment;
}

// Asked to end while it works, the run ends by that signal and its log says so: a SIGPIPE sent by
// another process while the download waits, and a SIGHUP (the session it was started from went)
// in the middle of the commit, which the run undoes first.
TEST_F(UpdaterEndToEnd, EndingSignalsAreLogged)
{
    StartServer();
    PublishArchive("update.zip", { { "Quillmoor", "editor 2.0" }, { "readme.txt", "new readme" } });
    const auto before = InstalledFiles();
    struct Case {
        int signal;
        const char* url;
        std::string setting;  // the stalled transfer's limit far away, or the step the run stops itself at
        const char* logLine;
    };
    const Case cases[] = {
        { SIGPIPE, "/stall/update.zip", "QUILL_UPDATE_LOW_SPEED_TIME=120", "ended by SIGPIPE: no update was being applied" },
        { SIGHUP, "/update.zip", "QUILL_UPDATE_STOP_AT_STEP=5", "ended by SIGHUP: the update was not applied" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logLine);
        Publish(Document(Url(c.url)));
        fs::remove(m_folder / ".local/state/Quillmoor/vkupdate.log");
        ChildProcess updater(Command({ "-o=tmqrx", "-e=Quillmoor" }),
                             With(With(With(Environment(), c.setting), "QUILL_UPDATE_STOP_SIGNAL=" + std::to_string(c.signal)),
                                  "QUILL_UPDATE_APPLY_DELAY_MS=10"),
                             m_folder / "updater.out");
        if (c.signal == SIGPIPE) {  // sent by another process once the download waits
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!Contains(Log(), "parse cloud file") && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ASSERT_TRUE(Contains(Log(), "parse cloud file")) << Log();
            kill(updater.Pid(), c.signal);
        }
        EXPECT_EQ(updater.Wait(std::chrono::seconds(60)), 128 + c.signal);
        EXPECT_TRUE(Contains(Log(), c.logLine)) << Log();
        EXPECT_EQ(InstalledFiles(), before);
        EXPECT_EQ(Leftovers(), std::vector<std::string>());
    }
}

// A run whose standard output and error go to a pipe nobody reads any more (the program that
// started it has gone): its writes there fail, and the update goes on to its end.
TEST_F(UpdaterEndToEnd, OutputToAPipeWithoutReaderDoesNotEndTheRun)
{
    StartServer();
    PublishArchive("update.zip", { { "Quillmoor", "editor 2.0" } });
    Publish(Document(Url("/update.zip")));
    int ends[2] = { -1, -1 };
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    close(ends[0]);  // no reader, from the start
    ChildProcess updater(Command({ "-o=tmqrx", "-e=Quillmoor" }), With(Environment(), "QUILL_UPDATE_APPLY_DELAY_MS=10"),
                         "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(ends[1]));
    close(ends[1]);
    EXPECT_EQ(updater.Wait(std::chrono::seconds(60)), 1);
    EXPECT_TRUE(Contains(Log(), "] APP Exit!")) << Log();
    EXPECT_EQ(ReadText(Install() + "/Quillmoor"), "editor 2.0");
}

// A server that stalls, in the handshake or half-way through the document, holds the updater
// only as long as the limit for that (2 s here; tens of seconds in the shipped program), and the
// log names the limit that ended it.
TEST_F(UpdaterEndToEnd, StalledServerEndsWithinItsLimitAndTheLogSaysWhy)
{
    StartServer();
    PublishArchive("update.zip", { { "Quillmoor", "editor 2.0" } });
    const SilentServer silent;
    ASSERT_FALSE(silent.Port().empty());
    struct Case {
        const char* name;
        std::string host;           // where the document is fetched
        std::string localDocument;  // read beside the program (test mode) instead, when given
        std::string setting;        // one more limit for the run
        int exitCode;
        std::string logLine;
    };
    const Case cases[] = {
        { "document: handshake never answered", "127.0.0.1:" + silent.Port(), "", "QUILL_UPDATE_CONNECT_TIME=2", 0,
          "update info fetch failed: no connection within 2 s (the server did not complete it or its TLS handshake)" },
        // The first connection's handshake completes; the one the redirect opens never does.
        { "document: redirected to a handshake never answered", "127.0.0.1:" + m_port + "/moved/127.0.0.1:" + silent.Port(), "",
          "QUILL_UPDATE_CONNECT_TIME=2", 0,
          "update info fetch failed: no connection within 2 s (the server did not complete it or its TLS handshake)" },
        { "archive: handshake never answered", "127.0.0.1:" + m_port, Document("https://127.0.0.1:" + silent.Port() + "/update.zip"),
          "QUILL_UPDATE_CONNECT_TIME=2", 1, "error:28:no connection within 2 s" },
        // Half the document, then nothing, slower than no minimum rate would notice in time.
        { "document stalls half-way", "127.0.0.1:" + m_port + "/stall", "", "QUILL_UPDATE_DOCUMENT_TIME=2", 0,
          "update info fetch failed: the answer was not complete within 2 s" },
    };
    Publish(Document(Url("/update.zip")));
    const auto before = InstalledFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.localDocument.empty()) {
            WriteText(Install() + "/test.ini", "[test]\non = 1\n");
            WriteText(Install() + "/tmqrx_up.json", c.localDocument);
        }
        std::vector<std::string> environment = With(Environment(), "QUILL_UPDATE_HOST=" + c.host);
        environment = With(With(environment, "QUILL_UPDATE_LOW_SPEED_TIME=600"), c.setting);
        ChildProcess updater(Command({ "-o=tmqrx", "-e=Quillmoor" }), environment, m_folder / "updater.out");
        EXPECT_EQ(updater.Wait(std::chrono::seconds(60)), c.exitCode);  // never the library's 300 s
        const std::string log = Log();
        EXPECT_TRUE(Contains(log, c.logLine)) << log;
        fs::remove(Install() + "/test.ini");
        fs::remove(Install() + "/tmqrx_up.json");
        EXPECT_EQ(InstalledFiles(), before);
        EXPECT_TRUE(WorkFolders().empty());
    }
}

// The names in a snapshot (its contents include programs, too long to print).
std::string Names(const std::map<std::string, std::string>& files)
{
    std::string names;
    for (const auto& entry : files)
        names += entry.first + " (" + std::to_string(entry.second.size()) + " bytes) ";
    return names;
}

// The state letter of a process as /proc shows it ('T' when stopped).
char ProcessState(pid_t pid)
{
    const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
    const size_t end = stat.rfind(')');
    return end == std::string::npos || end + 2 >= stat.size() ? '?' : stat[end + 2];
}

// The updater killed in its commit (every step is killed in the apply's own test): the next
// run settles the installation before it reads the installed version, so the editor is never
// missing; a SIGTERM makes the run undo its commit itself, and its log says so.
TEST_F(UpdaterEndToEnd, KilledCommitIsSettledByTheNextRun)
{
    StartServer();
    PublishArchive("update.zip", { { "Quillmoor", "editor 2.0" }, { "plugins/", "" }, { "plugins/new.so", "new plugin" },
                                   { "readme.txt", "new readme" } });
    const auto before = InstalledFiles();
    auto after = before;
    after["Quillmoor"] = "editor 2.0";
    after["plugins/new.so"] = "new plugin";
    after["readme.txt"] = "new readme";
    struct Case {
        int step;  // the commit's changes: 1 record, 2-4 new files beside, 5 record, 6 plugin placed,
                   // 7-8 editor exchanged and its old file aside, 9-10 readme, 11 record "done",
                   // 12-13 old files gone, 14 the plugin's second name gone
        int signal;
        bool settledByNextRun;
        bool endsNew;
    };
    const Case cases[] = { { 1, SIGKILL, true, false }, { 6, SIGKILL, true, false }, { 11, SIGKILL, true, true },
                           { 6, SIGTERM, false, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "signal " << c.signal << " at step " << c.step);
        Publish(Document(Url("/update.zip")));
        std::vector<std::string> environment = Environment();
        environment.push_back("QUILL_UPDATE_STOP_AT_STEP=" + std::to_string(c.step));
        environment.push_back("QUILL_UPDATE_STOP_SIGNAL=" + std::to_string(c.signal));
        environment.push_back("QUILL_UPDATE_APPLY_DELAY_MS=10");  // not the 3 s of each run
        ChildProcess killed(Command({ "-o=tmqrx", "-e=Quillmoor" }), environment, m_folder / "updater.out");
        EXPECT_EQ(killed.Wait(std::chrono::seconds(60)), 128 + c.signal);
        if (c.signal != SIGKILL) {
            EXPECT_TRUE(Contains(Log(), "ended by SIGTERM: the update was not applied")) << Log();
        }
        Unpublish();
        EXPECT_EQ(RunUpdater(), 0);
        EXPECT_EQ(Contains(Log(), "was interrupted"), c.settledByNextRun) << Log();
        const auto now = InstalledFiles();
        EXPECT_TRUE(now == (c.endsNew ? after : before)) << Names(now);
        // The old installation again for the next case.
        fs::remove(Install() + "/plugins/new.so");
        for (const auto& [name, content] : before)
            if (name.back() != '/' && ReadText(Install() + "/" + name) != content)
                WriteText(Install() + "/" + name, content);
        ASSERT_TRUE(InstalledFiles() == before) << Names(InstalledFiles());
    }
}

// The changes of the commit below to stop at: 6 the new plugin placed, 7-8 the notes exchanged and
// their old file aside, 9-10 the same for the readme, 11 record "done". The sanitizer tree, many
// times slower, stops once the notes are replaced and their old file is aside only.
#ifdef QUILL_SANITIZED_TREE
constexpr int kEditedNotesSteps[] = { 8 };
#else
constexpr int kEditedNotesSteps[] = { 6, 7, 8, 9, 10, 11 };
#endif

// An update killed after a change of its commit from the placing of its first file to its record's
// "done", and notes it had replaced (or was about to) then edited by the user, in place or saved
// anew under their name as editors do: the next start keeps the edit, and the notes it replaced
// stay beside it under their aside name; the rest is settled as the record says (all old, or all
// new once it is done), the record goes and the updater starts as before, so the next update
// applies.
TEST_F(UpdaterEndToEnd, KilledCommitKeepsTheUsersEditOfAReplacedFile)
{
    StartServer();
    WriteText(Install() + "/data/notes", "notes 1.0");
    PublishArchive("update.zip", { { "plugins/new.so", "new plugin" }, { "data/notes", "notes 2.0" }, { "readme.txt", "new readme" } });
    const auto before = InstalledFiles();
    const std::string notes = Install() + "/data/notes";
    struct Edit {
        const char* name;
        std::function<void()> make;
    };
    const Edit edits[] = {
        { "in place", [&] { std::ofstream(notes, std::ios::binary | std::ios::app) << " and my line"; } },
        { "saved anew",
          [&] {
              WriteText(notes + ".swp", ReadText(notes) + " and my line");
              fs::rename(notes + ".swp", notes);
          } },
    };
    // The commit's changes: 1 record, 2-4 new files beside, 5 record "commit", then as above.
    for (const int step : kEditedNotesSteps) {
        for (const Edit& edit : edits) {
            SCOPED_TRACE(testing::Message() << "killed at step " << step << ", the notes edited " << edit.name);
            // The old installation again.
            fs::remove(Install() + "/plugins/new.so");
            fs::remove(notes + ".vkold");
            for (const auto& [name, content] : before)
                if (name.back() != '/' && ReadText(Install() + "/" + name) != content)
                    WriteText(Install() + "/" + name, content);
            ASSERT_TRUE(InstalledFiles() == before) << Names(InstalledFiles());
            Publish(Document(Url("/update.zip")));
            ChildProcess killed(Command({ "-o=tmqrx", "-e=Quillmoor" }),
                                With(With(Environment(), "QUILL_UPDATE_STOP_AT_STEP=" + std::to_string(step)), "QUILL_UPDATE_APPLY_DELAY_MS=10"),
                                m_folder / "updater.out");
            ASSERT_EQ(killed.Wait(std::chrono::seconds(60)), 128 + SIGKILL) << ReadText(m_folder / "updater.out");
            ASSERT_EQ(ReadText(notes), step < 7 ? "notes 1.0" : "notes 2.0");
            edit.make();
            const std::string edited = ReadText(notes);
            Unpublish();
            fs::remove(m_folder / ".local/state/Quillmoor/vkupdate.log");
            EXPECT_EQ(RunUpdater(), 0) << ReadText(m_folder / "updater.out");
            EXPECT_TRUE(Contains(Log(), "was interrupted")) << Log();
            EXPECT_FALSE(Contains(Log(), "cannot be settled")) << Log();
            EXPECT_EQ(ReadText(notes), edited);
            const bool rolledBack = step >= 7 && step < 11;
            auto expected = before;
            expected["data/notes"] = edited;
            if (rolledBack)
                expected["data/notes.vkold"] = "notes 1.0";
            if (step == 11) {
                expected["plugins/new.so"] = "new plugin";
                expected["readme.txt"] = "new readme";
            }
            EXPECT_TRUE(InstalledFiles() == expected) << Names(InstalledFiles()) << Log();
            EXPECT_EQ(Leftovers(), rolledBack ? std::vector<std::string> { notes + ".vkold" } : std::vector<std::string>());
        }
    }
    // Nothing of the last settling keeps the next update out; the old notes kept aside stay.
    const std::vector<std::string> kept = Leftovers();
    Publish(Document(Url("/update.zip")));
    ChildProcess updater(Command({ "-o=tmqrx", "-e=Quillmoor" }), With(Environment(), "QUILL_UPDATE_APPLY_DELAY_MS=10"), m_folder / "updater.out");
    EXPECT_EQ(updater.Wait(std::chrono::seconds(60)), 1) << ReadText(m_folder / "updater.out");
    EXPECT_EQ(ReadText(notes), "notes 2.0");
    EXPECT_EQ(Leftovers(), kept);
}

// The changes of this self-update's commit, the file new to the installation first: 1 record, 2-5
// the new files beside the old, 6 record "commit", 7 the next release's library placed, 8-9 the
// updater exchanged and its old file aside, 10-13 the same for the editor and the readme, 14 record
// "done", 15-17 the old files gone, 18 the library's second name gone. Each kill costs two runs of
// the updater, so a test run kills at a few of them, drawn afresh each run, and always around the
// placing of the updater and its library.
// The sanitizer tree, many times slower, kills around that placing only.
constexpr int kSelfUpdateCommitSteps = 18;
#ifdef QUILL_SANITIZED_TREE
constexpr int kSelfUpdateKillsARun = 0;
#else
constexpr int kSelfUpdateKillsARun = 3;
#endif

// An update to a release with this one's number whose library dropped a symbol this release's
// updater needs: it brings that release's updater and library, named by what that library is,
// killed after a change of its commit: whichever program stands under the updater's name then, the
// old or the new, starts (never "library not found" nor "undefined symbol"), settles the record and
// leaves the installation whole, all old or all new, with no working file and no work folder. The
// archive lists the updater before its library; a run stopped past the last change finishes the
// update. All new, the earlier build's library, which nothing needs then, is gone with the update.
TEST_F(UpdaterEndToEnd, SelfUpdateKilledAtEveryStepStartsAndSettles)
{
    const unsigned seed = testsupport::TestSeed();
    SCOPED_TRACE(testsupport::SeedTrace(seed));
    StartServer();
    const std::string next = MakeNextRelease();
    PublishArchive("update.zip", { { "vkupdate", "@file:" + next + "/vkupdate" },
                                   { NextLibrary(), "@file:" + next + "/" + NextLibrary() },
                                   { "Quillmoor", "editor 2.0" }, { "readme.txt", "new readme" } });
    chmod((Install() + "/Quillmoor").c_str(), 0755);
    const auto before = InstalledFiles();
    auto after = before;
    after["vkupdate"] = ReadText(next + "/vkupdate");
    after[NextLibrary()] = ReadText(next + "/" + NextLibrary());
    after["Quillmoor"] = "editor 2.0";
    after["readme.txt"] = "new readme";
    after.erase(kLibrary);  // the earlier build's library: no program of the installation needs it any more
    // Always around the placing of the updater and its library: 7, 8 and 9.
    const std::vector<int> steps = StepsToStopAt(kSelfUpdateCommitSteps, kSelfUpdateKillsARun, seed,
                                                 { 7, 8, 9, kSelfUpdateCommitSteps + 1 });
    bool finished = false;
    for (const int step : steps) {
        SCOPED_TRACE(testing::Message() << "killed at step " << step);
        Publish(Document(Url("/update.zip")));
        std::vector<std::string> environment = Environment();
        environment.push_back("QUILL_UPDATE_STOP_AT_STEP=" + std::to_string(step));
        environment.push_back("QUILL_UPDATE_APPLY_DELAY_MS=10");  // not the 3 s of each run
        ChildProcess killed(Command({ "-o=tmqrx", "-e=Quillmoor" }), environment, m_folder / "updater.out");
        const int code = killed.Wait(std::chrono::seconds(60));
        finished = code == 1;
        if (finished) {
            EXPECT_EQ(step, kSelfUpdateCommitSteps + 1) << "the commit has fewer changes than counted";
        } else {
            EXPECT_EQ(code, 128 + SIGKILL) << ReadText(m_folder / "updater.out");
        }
        Unpublish();
        EXPECT_EQ(RunUpdater(), 0) << ReadText(m_folder / "updater.out");
        const auto now = InstalledFiles();
        EXPECT_TRUE(now == before || now == after) << Names(now);
        EXPECT_EQ(Leftovers(), std::vector<std::string>());
        EXPECT_TRUE(WorkFolders().empty());
        fs::remove(Install() + "/" + NextLibrary());  // the old installation again for the next step
        for (const auto& [name, content] : before)
            if (name.back() != '/' && ReadText(Install() + "/" + name) != content)
                WriteText(Install() + "/" + name, content);
        if (finished)
            break;
    }
    EXPECT_TRUE(finished) << "the commit has more changes than counted";
}

// The changes of the previous release's commit of an update that brings the next release's
// library, updater, editor and readme, in this order: 1 record, 2-5 new files beside, 6 record
// "commit", 7 the library placed, 8-9 the updater exchanged and its old file aside, 10-13 the same
// for the editor and the readme, 14 record "done", 15-17 the old files gone.
constexpr int kPreviousCommitSteps = 17;
#ifdef QUILL_SANITIZED_TREE
constexpr int kPreviousKillsARun = 0;
constexpr std::initializer_list<int> kPreviousAlwaysSteps = { 8, 14 };  // the sanitizer tree, many times slower
#else
constexpr int kPreviousKillsARun = 2;
constexpr std::initializer_list<int> kPreviousAlwaysSteps = { 8, 9, 14 };
#endif

// The previous release's updater applying an update that brings the next release's updater and the
// library it needs (listed first in the archive), stopped after a change of its commit: the program
// then under the updater's name starts, settles the record that release wrote (it has no end line)
// and applies the update, leaving the installation whole and no working file. The files that release
// had placed, which its record cannot tell from edits, are kept beside the installation as copies.
TEST_F(UpdaterEndToEnd, PreviousReleaseInterruptedUpdateIsSettledAndUpdated)
{
    const unsigned seed = testsupport::TestSeed();
    SCOPED_TRACE(testsupport::SeedTrace(seed));
    StartServer();
    const std::string next = MakeNextRelease();
    const ZipItems items { { NextLibrary(), ReadText(next + "/" + NextLibrary()) }, { "vkupdate", ReadText(next + "/vkupdate") },
                           { "Quillmoor", "editor 2.0" }, { "readme.txt", "new readme" } };
    PublishArchive("update.zip", { { NextLibrary(), "@file:" + next + "/" + NextLibrary() }, { "vkupdate", "@file:" + next + "/vkupdate" },
                                   { "Quillmoor", "editor 2.0" }, { "readme.txt", "new readme" } });
    Publish(Document(Url("/update.zip")));
    chmod((Install() + "/Quillmoor").c_str(), 0755);
    const auto before = InstalledFiles();
    auto after = before;
    for (const auto& [name, content] : items)
        after[name] = content;
    after.erase(kLibrary);  // the earlier build's library: no program of the installation needs it any more
    // Always with the new updater placed (its old file beside it, and aside) and once the record is done.
    for (const int step : StepsToStopAt(kPreviousCommitSteps, kPreviousKillsARun, seed, kPreviousAlwaysSteps)) {
        SCOPED_TRACE(testing::Message() << "stopped at step " << step);
        ASSERT_EQ(previous_release::Commit(Install(), items, step), step);
        fs::remove(m_folder / ".local/state/Quillmoor/vkupdate.log");
        ChildProcess updater(Command({ "-o=tmqrx", "-e=Quillmoor" }), With(Environment(), "QUILL_UPDATE_APPLY_DELAY_MS=10"),
                             m_folder / "updater.out");
        EXPECT_EQ(updater.Wait(std::chrono::seconds(60)), 1) << ReadText(m_folder / "updater.out");
        EXPECT_TRUE(Contains(Log(), "was interrupted")) << Log();
        EXPECT_TRUE(Contains(Log(), "] APP Exit!")) << Log();
        auto now = InstalledFiles();
        for (const std::string& name : { std::string("vkupdate.kept"), std::string("Quillmoor.kept"), std::string("readme.txt.kept") }) {
            if (now.count(name)) {
                EXPECT_EQ(now[name], after[name.substr(0, name.size() - 5)]) << name;
                now.erase(name);
                fs::remove(Install() + "/" + name);
            }
        }
        EXPECT_TRUE(now == after) << Names(now);
        EXPECT_EQ(Leftovers(), std::vector<std::string>());
        fs::remove(Install() + "/" + NextLibrary());  // the old installation again for the next step
        for (const auto& [name, content] : before)
            if (name.back() != '/' && ReadText(Install() + "/" + name) != content)
                WriteText(Install() + "/" + name, content);
    }
}

ino_t InodeOf(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// The changes of a self-update's commit where the file system cannot exchange two names: 1 record,
// 2-5 new files beside, 6 record, then two for each replaced file: 7 a second name for the old
// program, 8 the new program renamed over it, 9 and 10 the same for the library. A kill at a second
// name shows the route taken; the sanitizer tree, many times slower, kills at the library's only.
#ifdef QUILL_SANITIZED_TREE
constexpr int kSecondNameSteps[] = { 9 };
#else
constexpr int kSecondNameSteps[] = { 7, 9 };
#endif

// A self-update where the file system cannot exchange two names (the test build refuses the
// exchange as such a file system does): each old file gets a second name first, and its new one is
// renamed over it, so its name is never missing. Killed while the updater's own program or its
// library has both names, the program starts again, settles the record and then updates the
// installation whole the same way.
TEST_F(UpdaterEndToEnd, SelfUpdateWithoutNameExchangeKilledMidSwapStartsAndUpdates)
{
    StartServer();
    // The new program runs after a kill at the library: the archive brings a copy of the program and
    // of its library (the update refuses a program that would not start beside what it brings).
    const ZipItems items { { "vkupdate", "@file:" + Install() + "/vkupdate" }, { kLibrary, "@file:" + Install() + "/" + kLibrary },
                           { "Quillmoor", "editor 2.0" }, { "readme.txt", "new readme" } };
    PublishArchive("update.zip", items);
    Publish(Document(Url("/update.zip")));
    chmod((Install() + "/Quillmoor").c_str(), 0755);
    const auto before = InstalledFiles();
    auto after = before;
    after["Quillmoor"] = "editor 2.0";
    after["readme.txt"] = "new readme";
    std::vector<std::string> environment = Environment();
    environment.push_back("QUILL_UPDATE_REFUSE_EXCHANGE=1");
    environment.push_back("QUILL_UPDATE_APPLY_DELAY_MS=10");  // not the 3 s of each run
    for (const int step : kSecondNameSteps) {
        SCOPED_TRACE(testing::Message() << "killed at step " << step);
        const std::string replaced = Install() + (step == 7 ? "/vkupdate" : "/" + kLibrary);
        const ino_t old = InodeOf(replaced);
        ChildProcess killed(Command({ "-o=tmqrx", "-e=Quillmoor" }), With(environment, "QUILL_UPDATE_STOP_AT_STEP=" + std::to_string(step)),
                            m_folder / "updater.out");
        EXPECT_EQ(killed.Wait(std::chrono::seconds(60)), 128 + SIGKILL) << ReadText(m_folder / "updater.out");
        EXPECT_EQ(InodeOf(replaced), old);  // the old file under its own name and its second one
        EXPECT_EQ(InodeOf(replaced + ".vkold"), old);

        fs::remove(m_folder / ".local/state/Quillmoor/vkupdate.log");
        ChildProcess next(Command({ "-o=tmqrx", "-e=Quillmoor" }), environment, m_folder / "updater.out");
        EXPECT_EQ(next.Wait(std::chrono::seconds(60)), 1) << ReadText(m_folder / "updater.out");
        EXPECT_TRUE(Contains(Log(), "was interrupted")) << Log();
        EXPECT_TRUE(InstalledFiles() == after) << Names(InstalledFiles());
        EXPECT_TRUE(WorkFolders().empty());
        for (const auto& [name, content] : before)  // the old installation again, modes kept
            if (name.back() != '/' && ReadText(Install() + "/" + name) != content)
                WriteText(Install() + "/" + name, content);
    }
}

// A commit record that the updater cannot settle (one it cannot read beside an old file left
// aside, or a folder with files in its place) is named in the log, and the run ends with a
// failure status rather than the one of a run that ended normally.
TEST_F(UpdaterEndToEnd, UnsettledRecordIsLoggedAndFails)
{
    WriteText(Install() + "/test.ini", "[test]\non = 1\n");
    struct Case {
        const char* name;
        std::function<void()> leave;
        const char* logLine;
    };
    const Case cases[] = {
        { "garbage beside an aside file",
          [&] {
              WriteText(Install() + "/.vkupdate-commit", "garbage");
              WriteText(Install() + "/readme.txt.vkold", "old");
          },
          "is not whole: it has no end line, and its last line is cut short, and " },
        { "folder with files", [&] { WriteText(Install() + "/.vkupdate-commit/x", "x"); }, "is not a file, and it cannot be removed" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.leave();
        EXPECT_EQ(RunUpdater(), 2);
        EXPECT_TRUE(Contains(Log(), "cannot be settled: " + Install() + "/.vkupdate-commit " + std::string()) || Contains(Log(), c.logLine)) << Log();
        EXPECT_TRUE(Contains(Log(), c.logLine)) << Log();
        fs::remove_all(Install() + "/.vkupdate-commit");
        fs::remove(Install() + "/readme.txt.vkold");
    }
}

// An update killed after its editor was swapped, its record then damaged: no update applies over
// it, and the log says what to do. Followed either way, the advice works: with the record removed,
// the next start takes away what the interrupted one left, also when no update is offered then,
// and the next update applies; with a clean copy of the release installed before unpacked over the
// folder, the next start removes what was left (each a copy of what is then installed) and the
// update applies. Either way no working file, record, lock or note is left.
TEST_F(UpdaterEndToEnd, TheWayOutTheLogGivesWorks)
{
    StartServer();
    PublishArchive("update.zip", { { "Quillmoor", "editor 2.0" }, { "readme.txt", "new readme" } });
    chmod((Install() + "/Quillmoor").c_str(), 0755);
    const auto before = InstalledFiles();
    auto after = before;
    after["Quillmoor"] = "editor 2.0";
    after["readme.txt"] = "new readme";
    struct Way {
        const char* name;
        std::function<void()> follow;
    };
    const Way ways[] = {
        { "the record removed", [&] { fs::remove(Install() + "/.vkupdate-commit"); } },
        { "the record removed, then a start with no update offered",
          [&] {
              fs::remove(Install() + "/.vkupdate-commit");
              Unpublish();
              EXPECT_EQ(RunUpdater(), 0) << ReadText(m_folder / "updater.out");
              EXPECT_EQ(Leftovers(), std::vector<std::string>());
              EXPECT_EQ(ReadText(Install() + "/Quillmoor"), "editor 2.0");  // as the user left it
              EXPECT_EQ(ReadText(Install() + "/readme.txt"), "old readme");
              Publish(Document(Url("/update.zip")));
          } },
        { "a clean copy unpacked over the folder",
          [&] {
              for (const auto& [name, content] : before)
                  if (name.back() != '/')
                      WriteText(Install() + "/" + name, content);
          } },
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // The commit's changes: 1 record, 2-3 new files beside, 4 record "commit", 5-6 the editor
        // exchanged and its old file aside, 7-8 the same for the readme.
        Publish(Document(Url("/update.zip")));
        ChildProcess killed(Command({ "-o=tmqrx", "-e=Quillmoor" }),
                            With(With(Environment(), "QUILL_UPDATE_STOP_AT_STEP=6"), "QUILL_UPDATE_APPLY_DELAY_MS=10"),
                            m_folder / "updater.out");
        ASSERT_EQ(killed.Wait(std::chrono::seconds(60)), 128 + SIGKILL);
        ASSERT_EQ(ReadText(Install() + "/Quillmoor"), "editor 2.0");
        ASSERT_EQ(ReadText(Install() + "/readme.txt"), "old readme");
        std::string record = ReadText(Install() + "/.vkupdate-commit");
        WriteText(Install() + "/.vkupdate-commit", record.replace(0, 6, "commiT"));

        EXPECT_EQ(RunUpdater(), 2);
        EXPECT_TRUE(Contains(Log(), UnsettledUpdateAdvice(Install()))) << Log();
        way.follow();
        ChildProcess next(Command({ "-o=tmqrx", "-e=Quillmoor" }), With(Environment(), "QUILL_UPDATE_APPLY_DELAY_MS=10"),
                          m_folder / "updater.out");
        EXPECT_EQ(next.Wait(std::chrono::seconds(60)), 1) << ReadText(m_folder / "updater.out");
        EXPECT_TRUE(InstalledFiles() == after) << Names(InstalledFiles());
        EXPECT_EQ(Leftovers(), std::vector<std::string>());
        for (const auto& [name, content] : before)  // the old installation again
            if (name.back() != '/' && ReadText(Install() + "/" + name) != content)
                WriteText(Install() + "/" + name, content);
    }
}

// A record planted in the installation, finished ("done") but for the files it lists for removal:
// the next start removes a listed file only when it is a name the updater itself sets aside,
// inside the installation and reached without a link. Nothing outside changes, and the
// installation's programs and library stay (each later run starts). A name that leaves the
// installation makes the whole record unreadable: it goes, and with it nothing.
TEST_F(UpdaterEndToEnd, PlantedRemovalEntriesRemoveOnlyAsideFiles)
{
    StartServer();  // no document: each run ends at "upinfo 0" after the start-up settling
    const std::string outside = m_folder / "outside";
    WriteText(outside + "/v1.txt", "the user's file");
    WriteText(outside + "/v1.txt.vkold", "the user's other file");
    fs::create_directory_symlink(outside, Install() + "/out");
    struct Case {
        const char* name;
        std::vector<std::string> kept, removed;  // the entries of the record
    };
    const Case cases[] = {
        { "entries inside the installation's name space",
          { "out/v1.txt",        // through a link out of the installation
            "out/v1.txt.vkold",  // an aside name, but behind that link
            "vkupdate", kLibrary, "Quillmoor", "plugins/old.so" },
          { "readme.txt.vkold",                  // the updater's own aside form
            "plugins/3e8a1f_old.so.vkold2" } },  // moved aside once more when it could not go
        { "a parent folder", { "../outside/v1.txt.vkold" }, {} },
        { "an absolute name", { outside + "/v1.txt.vkold" }, {} },
    };
    const auto outsideBefore = Snapshot(outside);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = InstalledFiles();
        std::string record = "done\n";
        for (const std::string& entry : c.kept)
            record += "R\t" + entry + "\n";
        for (const std::string& entry : c.removed) {
            WriteText(Install() + "/" + entry, "an old file");
            record += "R\t" + entry + "\n";
        }
        WriteText(Install() + "/.vkupdate-commit", CommitRecord::Sealed(record));
        EXPECT_EQ(RunUpdater(), 0) << ReadText(m_folder / "updater.out");
        EXPECT_TRUE(InstalledFiles() == before) << Names(InstalledFiles()) << "\n" << Log();
        EXPECT_EQ(Snapshot(outside), outsideBefore);
        EXPECT_FALSE(fs::exists(Install() + "/.vkupdate-commit")) << Log();  // settled
    }
}

// An update interrupted after its editor was swapped, whose record a newer updater wrote (a field
// more, a new kind of line, a new state): this version cannot read it, so no later update may go
// over it. Each run says so in its log and its exit status, and the record, the swapped editor and
// the old one aside all stay as they were.
TEST_F(UpdaterEndToEnd, RecordOfANewerFormatKeepsUpdatesOutUntilSettled)
{
    StartServer();
    PublishArchive("update.zip", { { "Quillmoor", "editor 2.0" }, { "readme.txt", "new readme" } });
    Publish(Document(Url("/update.zip")));
    fs::rename(Install() + "/Quillmoor", Install() + "/Quillmoor.vkold");
    WriteText(Install() + "/Quillmoor", "the interrupted update's editor");
    struct stat swapped {};
    ASSERT_EQ(stat((Install() + "/Quillmoor").c_str(), &swapped), 0);
    const std::string fileLine = "F\tQuillmoor\tQuillmoor.vkold\tQuillmoor.vknew\t" + std::to_string(swapped.st_ino);
    const std::string records[] = {
        "commit\n" + fileLine + "\tsha256:0f1e\n",
        "commit\n" + fileLine + "\nS\tQuillmoor\t0755\n",
        "verify\n" + fileLine + "\n",
    };
    for (const std::string& record : records) {
        SCOPED_TRACE(record);
        WriteText(Install() + "/.vkupdate-commit", CommitRecord::Sealed(record));
        const auto before = WithoutNote(InstalledFiles());
        for (int run = 0; run < (&record == &records[0] ? 2 : 1); ++run) {  // every run says so
            EXPECT_EQ(RunUpdater(), 2) << ReadText(m_folder / "updater.out");
            const std::string log = Log();
            EXPECT_TRUE(Contains(log, "cannot be settled")) << log;
            EXPECT_TRUE(Contains(log, "no update: an interrupted update of " + Install())) << log;
            EXPECT_FALSE(Contains(log, "copy ok")) << log;
            EXPECT_TRUE(WithoutNote(InstalledFiles()) == before) << Names(InstalledFiles());
            EXPECT_TRUE(WorkFolders().empty());
        }
    }
}

// The single-instance lock's fallback folder ($TMPDIR/quill-<uid>, with no XDG_RUNTIME_DIR) taken
// by something that is not a private folder of this user: the run ends as a second instance
// does, and the log, not only standard error, says why.
TEST_F(UpdaterEndToEnd, HeldFallbackLockIsLogged)
{
    const std::string fallback = m_folder / ("tmp/quill-" + std::to_string(getuid()));
    fs::create_directories(fallback);
    chmod(fallback.c_str(), 0755);
    EXPECT_EQ(RunUpdater(), 0);
    EXPECT_TRUE(Contains(Log(), "the single-instance lock cannot be taken")) << Log();
    EXPECT_TRUE(Contains(ReadText(m_folder / "updater.out"), "the single-instance lock cannot be taken"));
}

// Two updaters on one installation, started from different environments (so the product's
// single-instance lock does not keep them apart): while the first is in its commit, the second
// leaves the installation alone; the first then ends its update, and nothing is mixed.
TEST_F(UpdaterEndToEnd, SecondUpdaterOnOneInstallationLeavesItAlone)
{
    StartServer();
    PublishArchive("update.zip", { { "Quillmoor", "editor 2.0" }, { "readme.txt", "new readme" } });
    Publish(Document(Url("/update.zip")));
    fs::create_directories(m_folder / "tmp2");
    std::vector<std::string> environment = Environment();
    environment.push_back("QUILL_UPDATE_STOP_AT_STEP=4");
    environment.push_back("QUILL_UPDATE_STOP_SIGNAL=" + std::to_string(SIGSTOP));
    ChildProcess first(Command({ "-o=tmqrx", "-e=Quillmoor" }), environment, m_folder / "first.out");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ProcessState(first.Pid()) != 'T' && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(ProcessState(first.Pid()), 'T') << Log();
    const auto during = Snapshot(Install());

    // The second one's single-instance lock lives elsewhere; its temporary folder is the first's.
    std::vector<std::string> secondEnvironment = Environment();
    secondEnvironment.push_back("XDG_RUNTIME_DIR=" + (m_folder / "tmp2"));
    ChildProcess second(Command({ "-o=tmqrx", "-e=Quillmoor" }), secondEnvironment, m_folder / "second.out");
    EXPECT_EQ(second.Wait(std::chrono::seconds(60)), 1);
    EXPECT_TRUE(Contains(Log(), "another updater is applying an update to " + Install())) << Log();
    EXPECT_EQ(WorkFolders().size(), 1u);  // the first one's, in use: the second's clean-up left it alone
    const auto now = Snapshot(Install());
    EXPECT_TRUE(now == during) << Names(now);

    kill(first.Pid(), SIGCONT);
    EXPECT_EQ(first.Wait(std::chrono::seconds(60)), 1);
    EXPECT_EQ(ReadText(Install() + "/Quillmoor"), "editor 2.0");
    EXPECT_EQ(ReadText(Install() + "/readme.txt"), "new readme");
    EXPECT_FALSE(fs::exists(Install() + "/.vkupdate-commit"));
    EXPECT_FALSE(fs::exists(Install() + "/.vkupdate.lock"));
}

// A certificate outside the CA file, and one the CA signed for another host, are refused:
// nothing is fetched or downloaded.
TEST_F(UpdaterEndToEnd, CertificateOutsideTheCaFileOrForAnotherHostIsRefused)
{
    for (const char* certificate : { "self", "other" }) {
        SCOPED_TRACE(certificate);
        StartServer(certificate);
        PublishArchive("update.zip", { { "Quillmoor", "editor 2.0" } });
        Publish(Document(Url("/update.zip")));
        const auto before = InstalledFiles();
        EXPECT_EQ(RunUpdater(), 0);
        const std::string log = Log();
        EXPECT_TRUE(Contains(log, "update info fetch failed")) << log;
        EXPECT_TRUE(Contains(log, "] upinfo 0")) << log;
        EXPECT_FALSE(Contains(log, "curl success")) << log;
        EXPECT_EQ(InstalledFiles(), before);
        EXPECT_TRUE(WorkFolders().empty());
        m_server.reset();
        fs::remove(m_folder / "port");
    }
}

// Test mode reads "<product>_up.json" beside the program and never asks the network (no server
// runs here at all).
TEST_F(UpdaterEndToEnd, TestModeDecisions)
{
    WriteText(Install() + "/test.ini", "[test]\non = 1\n");
    struct Case {
        const char* name;
        std::string document;  // empty: no file
        std::vector<std::string> args;
        int exitCode;
        std::vector<const char*> logLines;
    };
    const std::string url = "https://127.0.0.1:9/update.zip";
    const Case cases[] = {
        { "record off", Document(url, 0, 0, 0), { "-o=tmqrx", "-e=Quillmoor" }, 0, { "] up on is 0", "] up_url 0" } },
        { "only manual", Document(url, 1, 1), { "-o=tmqrx", "-e=Quillmoor" }, 0, { "] only_manual but 0" } },
        // The dialog needs a display; this run has none, and says so.
        { "manual allowed", Document(url, 1, 1), { "-o=tmqrx", "-e=Quillmoor", "-m=1" }, 0,
          { "update dialog not shown: it needs a display" } },
        // A switch value that is not UTF-8 costs nothing of the other switches (m=1 still counts).
        { "non-UTF-8 switch", Document(url, 1, 1), { "-o=tmqrx", "-c=T\xE9st", "-e=Quillmoor", "-m=1" }, 0,
          { "update dialog not shown: it needs a display" } },
        { "notified installer", "{ \"update\": [ { \"upver\": \"2.0.0.0\", \"type\": 1, \"exeurl\": \"https://127.0.0.1:9/Setup.exe\", "
                                "\"on\": 1, \"notify\": 1 } ] }", { "-o=tmqrx", "-e=Quillmoor" }, 0,
          { "Setup.exe is an installer: installer updates are not offered on this system" } },
        { "other source version", Document(url, 0, 0, 1, "\"1.0.0.0\""), { "-o=tmqrx", "-e=Quillmoor" }, 0, { "] up_url 0" } },
        { "missing editor", Document(url, 0, 0, 1, "\"1.9.9.9\""), { "-o=tmqrx", "-e=Gone" }, 0, { "] up_url 0" } },
        // The editor starts the updater with "-e=Quillmoor.exe": that is the executable "Quillmoor",
        // whose version matches, so the update goes ahead (and fails only at the download here).
        { "editor named X.exe", Document(url, 0, 0, 1, "\"1.9.9.9\""), { "-o=tmqrx", "-e=Quillmoor.exe", "-c=Top" }, 1,
          { "download not started", "] APP Exit!" } },
        { "not json", "{ update", { "-o=tmqrx" }, 0, { "] parse test file error", "] upinfo 0" } },
        { "no file", "", { "-o=tmqrx" }, 0, { "] read test file error", "] upinfo 0" } },
    };
    const auto before = InstalledFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Install() + "/tmqrx_up.json");
        if (!c.document.empty())
            WriteText(Install() + "/tmqrx_up.json", c.document);
        EXPECT_EQ(RunUpdater(c.args), c.exitCode);
        const std::string log = Log();
        EXPECT_TRUE(Contains(log, "] parse test file")) << log;
        EXPECT_FALSE(Contains(log, "parse cloud file")) << log;
        for (const char* line : c.logLines)
            EXPECT_TRUE(Contains(log, line)) << line << "\n" << log;
    }
    fs::remove(Install() + "/tmqrx_up.json");
    EXPECT_EQ(InstalledFiles(), before);
}

// The installed updater trusts only its own host and the system's CA store: the environment
// overrides that the tests use exist in the tests' build of the program only.
TEST(UpdaterBuilds, OnlyTheTestBuildReadsOverrides)
{
    const std::string shipped = ReadText(QUILL_BINARY_DIR "/bin/vkupdate");
    const std::string testBuild = ReadText(QUILL_BINARY_DIR "/bin/vkupdate_testhooks");
    ASSERT_FALSE(shipped.empty());
    for (const char* name : { "QUILL_UPDATE_HOST", "QUILL_UPDATE_CA_FILE", "QUILL_UPDATE_LOW_SPEED", "QUILL_UPDATE_MAX_UNPACKED",
                              "QUILL_UPDATE_STOP_AT_STEP", "QUILL_UPDATE_CONNECT_TIME", "QUILL_UPDATE_DOCUMENT_TIME",
                              "QUILL_UPDATE_APPLY_DELAY_MS", "QUILL_UPDATE_REFUSE_EXCHANGE", "QUILL_UPDATE_USER_ID" }) {
        EXPECT_FALSE(Contains(shipped, name)) << name;
        EXPECT_TRUE(Contains(testBuild, name)) << name;
    }
}

// The identity the build's rule gives the sources in folder, with the context this build was made in.
std::string IdentityOf(const std::string& folder, const std::string& scratch)
{
    ChildProcess rule({ QUILL_CMAKE_COMMAND, "-D", "SOURCE_DIR=" + folder, "-D", "CONTEXT_FILE=" QUILL_BINARY_DIR "/BuildIdentityContext.txt",
                        "-P", QUILL_SOURCE_DIR "/cmake/BuildIdentity.cmake" },
                      { "PATH=/usr/bin:/bin" }, scratch);
    EXPECT_EQ(rule.Wait(std::chrono::seconds(60)), 0) << ReadText(scratch);
    std::string identity = ReadText(scratch);
    fs::remove(scratch);
    return identity.substr(0, identity.find('\n'));
}

// The framework's library and the media module are named by what they are built from, not by the
// release number: the programs ask for the library by the name the build's rule gives these
// sources, and a release whose library differs in one line, with the same number, names it
// otherwise.
TEST(UpdaterBuilds, TheLibrariesAreNamedByWhatTheyAreBuiltFrom)
{
    const TestFolder folder;
    const std::string identity = IdentityOf(QUILL_SOURCE_DIR, folder / "rule.out");
    ASSERT_EQ(identity.size(), 16u);
    EXPECT_EQ(std::string(QUILL_SKINUI_LIBRARY), "libSkinUI.so." + identity);
    EXPECT_EQ(std::string(QUILL_MEDIA_MODULE), "libquillmedia.so." + identity);
    for (const char* program : { "vkupdate", "Quillmoor" })
        EXPECT_TRUE(Contains(ReadText(QUILL_BINARY_DIR "/bin/" + std::string(program)), "libSkinUI.so." + identity)) << program;

    const std::string next = folder / "next";
    for (const char* part : { "platform", "ui", "cmake", "media/MediaLibraries.h", "media/MediaLibraryModule.cpp", "CMakeLists.txt" }) {
        fs::create_directories(fs::path(next + "/" + part).parent_path());
        fs::copy(QUILL_SOURCE_DIR "/" + std::string(part), next + "/" + part, fs::copy_options::recursive);
    }
    ASSERT_EQ(IdentityOf(next, folder / "rule.out"), identity) << "a copy of the same sources is named alike";
    const std::string changed = next + "/ui/core/WindowImplBase.h";
    ASSERT_TRUE(fs::exists(changed));
    WriteText(changed, ReadText(changed) + "\n// the next release\n");
    EXPECT_NE(IdentityOf(next, folder / "rule.out"), identity);
}

TEST_F(UpdaterEndToEnd, CommandLinesWithoutProductEndBeforeTheLog)
{
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    const Case cases[] = { { {}, 1 }, { { "-e=Quillmoor.exe", "-c=Top" }, 1 }, { { "-o=" }, 0 }, { { "-o" }, 0 } };
    for (const Case& c : cases) {
        EXPECT_EQ(RunUpdater(c.args), c.exitCode) << c.args.size();
        EXPECT_FALSE(fs::exists(m_folder / ".local/state/Quillmoor/vkupdate.log"));
    }
}

// Records planted in the installation (the updater never wrote them) whose lines name the
// updater's own program, its library or the editor, as files new to the installation, as files
// replaced, or as old files to remove, with and without the file's inode, sealed or not: settling
// them never removes or replaces one of those files, so every program still starts afterwards.
TEST_F(UpdaterEndToEnd, PlantedRecordsLeaveEveryProgramStarting)
{
    StartServer();  // no document: each run ends after the start-up settling
    const std::vector<std::string> programs { "vkupdate", kLibrary, "Quillmoor" };
    chmod((Install() + "/Quillmoor").c_str(), 0755);
    // Names and the programs' inodes and sizes: reading the sanitizer build's programs whole for
    // every case would take minutes.
    const auto shape = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(Install()))
            names.push_back(entry.path().string());
        for (const std::string& name : programs) {
            struct stat info {};
            lstat((Install() + "/" + name).c_str(), &info);
            names.push_back(name + " " + std::to_string(info.st_ino) + " " + std::to_string(info.st_size));
        }
        return names;
    };
    const auto before = shape();
    struct Case {
        std::string record;
        bool sealed;
    };
    std::vector<Case> cases;
    for (const std::string& name : programs) {
        const std::string inode = std::to_string(InodeOf(Install() + "/" + name));
        cases.push_back({ "commit\nF\t" + name + "\t\t" + name + ".vknew\n", false });
        cases.push_back({ "commit\nF\t" + name + "\t\t" + name + ".vknew\n", true });
        cases.push_back({ "commit\nF\t" + name + "\t\t" + name + ".vknew\t" + inode + "\n", true });
        cases.push_back({ "commit\nF\t" + name + "\t\t" + name + ".vknew\t" + inode + "\n", false });
        cases.push_back({ "commit\nF\t" + name + "\t" + name + ".vkold\t" + name + ".vknew\t" + inode + "\n", true });
        cases.push_back({ "prepare\nF\t" + name + "\t\t" + name + ".vknew\t0\n", true });
        cases.push_back({ "done\nF\t" + name + "\t\t" + name + ".vknew\t" + inode + "\nR\t" + name + "\n", true });
        cases.push_back({ "done\nR\t" + name + "\n", false });
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.sealed ? "sealed: " : "") << c.record);
        WriteText(Install() + "/.vkupdate-commit", c.sealed ? CommitRecord::Sealed(c.record) : c.record);
        const int settling = RunUpdater();
        EXPECT_TRUE(settling == 0 || settling == 2) << settling << "\n" << ReadText(m_folder / "updater.out");
        fs::remove(Install() + "/.vkupdate-commit");  // what a user told by the log may do
        EXPECT_EQ(shape(), before) << Log();
        ChildProcess updater(Command({}), Environment(), m_folder / "updater.out");
        EXPECT_EQ(updater.Wait(std::chrono::seconds(60)), 1) << ReadText(m_folder / "updater.out");  // no product: ends at once
        ChildProcess editor({ Install() + "/Quillmoor" }, Environment(), m_folder / "editor.out");
        EXPECT_EQ(editor.Wait(std::chrono::seconds(60)), 0) << ReadText(m_folder / "editor.out");
        ASSERT_EQ(shape(), before) << "the next cases need the installation whole";
    }
}

}  // namespace
