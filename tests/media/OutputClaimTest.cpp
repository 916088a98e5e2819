// Output claims: names that never overwrite a file and that two jobs never share, a working file
// beside the name until the job commits, and what a claim let go leaves (nothing), in every folder a
// user can write: on the desktop's own file system, on drives without links or a rename that refuses
// to replace (FAT, exFAT), and for names as long as the folder takes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "DriveImage.h"
#include "MediaTestSupport.h"
#include "media/FailureCause.h"
#include "media/OutputClaim.h"
#include "media/WorkFiles.h"
#include "support/SpawnSelf.h"

using namespace mediatest;

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const std::wstring& folder)
{
    std::vector<std::string> names;
    std::error_code missing;
    for (const fs::directory_entry& entry : fs::directory_iterator(Narrow(folder), missing))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Content(const std::wstring& path)
{
    std::ifstream file(Narrow(path));
    return std::string(std::istreambuf_iterator<char>(file), {});
}

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60))
{
    for (const auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

// A drive as FAT, exFAT and many shares are: no hard links, and no rename that refuses to replace.
class LinklessDrive {
public:
    explicit LinklessDrive(std::function<int(const char*, const char*)> renameReplacing = {})
    {
        OutputClaim::SetFileSystemCallsForTesting({
            [](const char*, const char*) { errno = EINVAL; return -1; },
            [](const char*, const char*) { errno = EPERM; return -1; },
            std::move(renameReplacing),
        });
    }
    ~LinklessDrive() { OutputClaim::SetFileSystemCallsForTesting({}); }
};

void ExpectNamesNothingUntilCommittedAndNeverOverwrites(const std::wstring& folder)
{
    fs::create_directories(Narrow(folder));
    std::ofstream(Narrow(folder + L"/a(1).mp4")) << "someone else's";
    const std::wstring wanted = folder + L"/a.mp4";

    OutputClaim first, second, third;
    ASSERT_TRUE(first.Claim(wanted)) << Narrow(first.Failure());
    EXPECT_EQ(first.Path(), wanted);
    EXPECT_EQ(first.WorkingPath(), folder + L"/.a.part.mp4");
    EXPECT_FALSE(Exists(wanted)) << "a file stood under the name before it was whole";
    ASSERT_TRUE(second.Claim(wanted));
    EXPECT_EQ(second.Path(), folder + L"/a(2).mp4") << "a claimed name was given twice, or someone's file passed over";
    ASSERT_TRUE(third.Claim(wanted));
    EXPECT_EQ(third.Path(), folder + L"/a(3).mp4");

    std::ofstream(Narrow(first.WorkingPath())) << "whole";
    ASSERT_TRUE(first.Commit()) << Narrow(first.Failure());
    EXPECT_EQ(Content(wanted), "whole");
    // A file that got under the claimed name by other means meanwhile is kept; the output moves on.
    std::ofstream(Narrow(second.Path())) << "dropped in";
    std::ofstream(Narrow(second.WorkingPath())) << "second";
    ASSERT_TRUE(second.Commit()) << Narrow(second.Failure());
    EXPECT_EQ(Content(folder + L"/a(2).mp4"), "dropped in");
    EXPECT_EQ(second.Path(), folder + L"/a(4).mp4");
    EXPECT_EQ(Content(second.Path()), "second");
    third.Release();
    EXPECT_EQ(Names(folder), (std::vector<std::string> { "a(1).mp4", "a(2).mp4", "a(4).mp4", "a.mp4" }))
        << "a working file or a claim stayed behind";
    EXPECT_EQ(Content(folder + L"/a(1).mp4"), "someone else's");
}

// A claim taken by a child process of the test (OutputClaimChild.HoldsAClaim) that the test then
// kills: the claim of a run that ended without a word. Returns the private work folder that run
// recorded it in.
std::string KilledClaim(const std::string& wanted, const std::string& base)
{
    const std::string temporary = base + "tmp", ready = base + "claimed";
    fs::create_directories(temporary);
    const pid_t child = testsupport::SpawnSelf(
        "OutputClaimChild.HoldsAClaim",
        { "TMPDIR=" + temporary, "HOME=" + base, "QUILL_HOLD_CLAIM=" + wanted, "QUILL_HOLD_READY=" + ready }, base + "holder.err");
    EXPECT_GT(child, 0);
    EXPECT_TRUE(WaitFor([&] { return fs::exists(ready); })) << Content(Wide(base + "holder.err"));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    return temporary + "/quillmoor-" + std::to_string(geteuid());
}

// Runs body on the drive in a child process, ended when it is not done within limit: a claim that
// hangs there fails the test at once, rather than holding it to its time-out. A process waiting on
// a drive's driver cannot be ended until the driver answers, so the driver is ended too. The child
// reports its own failures; true when it ended within the limit without one.
bool RunsWithin(std::chrono::seconds limit, MountedDrive& drive, const std::function<void()>& body)
{
    const pid_t child = fork();
    if (child == 0) {
        body();
        std::fflush(nullptr);
        _exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    const auto reaped = [&] { return waitpid(child, &status, WNOHANG) == child; };
    if (WaitFor(reaped, limit))
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    kill(child, SIGKILL);
    drive.Abort();
    EXPECT_TRUE(WaitFor(reaped)) << "the claims' process did not end";
    return false;
}

// The claim beside an output: ".<name>.claim".
std::string MarkerOf(const std::wstring& output)
{
    const fs::path path(Narrow(output));
    return (path.parent_path() / ("." + path.filename().string() + ".claim")).string();
}

// The name of a session of process pid that ran on computer (empty: an earlier version's name,
// without one).
std::string SessionNamed(pid_t pid, const std::string& computer)
{
    return "session-" + std::to_string(pid) + "-12345" + (computer.empty() ? "" : "-" + computer);
}

// A process id that no longer runs.
pid_t EndedProcess()
{
    const pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    waitpid(ended, nullptr, 0);
    return ended;
}

// Another computer's identity: sixteen hex digits, not this one's.
std::string OtherComputer()
{
    return ComputerIdentity() == "0123456789abcdef" ? "fedcba9876543210" : "0123456789abcdef";
}

void ExpectClaimsOnADrive(const std::wstring& folder)
{
    ExpectNamesNothingUntilCommittedAndNeverOverwrites(folder);
    OutputClaim upper, lower;
    ASSERT_TRUE(upper.Claim(folder + L"/Case.mp4"));
    ASSERT_TRUE(lower.Claim(folder + L"/CASE.mp4"));
    EXPECT_EQ(lower.Path(), folder + L"/CASE(1).mp4") << "two jobs claimed one file in two cases";
    EXPECT_TRUE(fs::exists(MarkerOf(upper.Path()))) << "the first claim's marker was lost";
    upper.Release();
    lower.Release();
    // A name the drive refuses says so, not that the folder cannot be written.
    OutputClaim refused;
    EXPECT_FALSE(refused.Claim(folder + L"/a:b.mp4"));
    EXPECT_EQ(refused.Failure().rfind(L"导出目录所在的磁盘不接受这个文件名", 0), 0u) << Narrow(refused.Failure());
    EXPECT_EQ(refused.Cause(), FailureCause::NameRefused);
    EXPECT_EQ(Names(folder), (std::vector<std::string> { "a(1).mp4", "a(2).mp4", "a(4).mp4", "a.mp4" }));
}

}  // namespace

TEST(OutputClaim, NamesNothingUntilCommittedAndNeverOverwrites)
{
    ExpectNamesNothingUntilCommittedAndNeverOverwrites(WideFolder() + L"claims 名");
    SCOPED_TRACE("a drive without links or a rename that refuses to replace");
    const LinklessDrive drive;
    ExpectNamesNothingUntilCommittedAndNeverOverwrites(WideFolder() + L"linkless claims");
}

// On the drives people export to most after the desktop, as on the desktop: and there, names that
// differ only in case are one name. The claims on each drive have a deadline of their own (a driver
// that loops for ever on a claim gone wrong would otherwise hold the test to its time-out): past
// it the test fails, and the drive is still unmounted.
TEST(OutputClaim, WorksOnExfatAndFatDrives)
{
    std::string missing;
    for (const DriveKind kind : { DriveKind::kExfat, DriveKind::kFat }) {
        SCOPED_TRACE(DriveKindName(kind));
        MountedDrive drive(kind, std::string("claims ") + DriveKindName(kind));
        if (!drive.Mounted()) {
            missing += drive.Why() + "; ";
            continue;
        }
        const std::wstring folder = Wide(drive.Path()) + L"/exports";
        const bool done = RunsWithin(std::chrono::seconds(120), drive, [&] { ExpectClaimsOnADrive(folder); });
        EXPECT_TRUE(done) << "the claims on the drive failed, or did not end within two minutes";
    }
    if (!missing.empty())
        GTEST_SKIP() << "not every drive could be mounted: " << missing;
}

// FUSE's FAT driver answers a write on a full drive with EPERM, as it answers a name it refuses: a
// claim there names the drive full, by the room it has left, not a folder it cannot write.
TEST(OutputClaim, AFullDriveIsNamedFullWhateverItsDriverAnswers)
{
    MountedDrive drive(DriveKind::kFat16, "full fat");
    if (!drive.Mounted())
        GTEST_SKIP() << drive.Why();
    // More than the drive holds: the write stops where the drive refuses it.
    Shell("head -c 64M /dev/zero > " + ShellQuoted(drive.Path() + "/filler.bin") + " 2>/dev/null");
    const std::wstring folder = Wide(drive.Path()) + L"/exports";
    const bool done = RunsWithin(std::chrono::seconds(120), drive, [&] {
        for (const wchar_t* name : { L"clip.mp4", L"片段.mp4" }) {
            OutputClaim claim;
            EXPECT_FALSE(claim.Claim(folder, name));
            EXPECT_EQ(claim.Cause(), FailureCause::NoRoom) << Narrow(claim.Failure());
            EXPECT_EQ(claim.Failure().rfind(CauseProblem(FailureCause::NoRoom), 0), 0u) << Narrow(claim.Failure());
        }
    });
    EXPECT_TRUE(done) << "the claims on the full drive were not refused as full, or did not end within two minutes";
}

// A run killed in the moment its commit holds the name with an empty file of its own (on a drive
// without a rename that refuses to replace) leaves that empty file under the name; the next start
// removes it with the rest of the claim.
TEST(OutputClaim, AKillInTheCommitsLastStepLeavesTheNameToTheNextStart)
{
    const std::string base = Folder() + "last step/", folder = base + "out";
    fs::create_directories(folder);
    const std::string temporary = base + "tmp", ready = base + "renaming";
    fs::create_directories(temporary);
    const pid_t child = testsupport::SpawnSelf(
        "OutputClaimChild.StopsInTheCommitsLastStep",
        { "TMPDIR=" + temporary, "HOME=" + base, "QUILL_COMMIT_OUTPUT=" + folder + "/clip.mp4", "QUILL_COMMIT_READY=" + ready },
        base + "child.err");
    ASSERT_GT(child, 0);
    const bool stopped = WaitFor([&] { return fs::exists(ready); });
    const std::vector<std::string> during = Names(Wide(folder));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(stopped) << Content(Wide(base + "child.err"));
    EXPECT_EQ(during, (std::vector<std::string> { ".clip.mp4.claim", ".clip.part.mp4", "clip.mp4" }));
    EXPECT_EQ(fs::file_size(folder + "/clip.mp4"), 0u);

    RemoveEndedSessionFolders({ Wide(temporary + "/quillmoor-" + std::to_string(geteuid())) });
    EXPECT_TRUE(Names(Wide(folder)).empty()) << "the next start left the killed run's claim or its empty name";
}

// The child process of the test above; it does nothing when run on its own.
TEST(OutputClaimChild, StopsInTheCommitsLastStep)
{
    const char* output = getenv("QUILL_COMMIT_OUTPUT");
    if (!output)
        GTEST_SKIP() << "a child process of OutputClaim.AKillInTheCommitsLastStepLeavesTheNameToTheNextStart";
    const std::string ready = getenv("QUILL_COMMIT_READY");
    const LinklessDrive drive([ready](const char*, const char*) {
        std::ofstream(ready) << "renaming";
        for (;;)
            pause();  // until the test kills this run
        return 0;
    });
    OutputClaim claim;
    ASSERT_TRUE(claim.Claim(Wide(output)));
    std::ofstream(Narrow(claim.WorkingPath())) << "whole";
    claim.Commit();
}

// The child process of the tests that kill a claim's run; it does nothing when run on its own.
TEST(OutputClaimChild, HoldsAClaim)
{
    const char* wanted = getenv("QUILL_HOLD_CLAIM");
    if (!wanted)
        GTEST_SKIP() << "a child process of the tests that kill a run holding a claim";
    OutputClaim claim;
    ASSERT_TRUE(claim.Claim(Wide(wanted))) << Narrow(claim.Failure());
    std::ofstream(Narrow(claim.WorkingPath())) << "still being written";
    std::ofstream(getenv("QUILL_HOLD_READY")) << "claimed";
    for (;;)
        pause();  // an editor at work, until the test kills it
}

// Names of 244 to 255 bytes (a source's name for a clip-list or GIF row) keep a claim and a working
// file that fit beside them, and the numbered name that would not fit is refused, naming the cause.
// The next start finds a killed run's claim of such a name all the same.
TEST(OutputClaim, NamesAsLongAsTheFolderTakesKeepTheirClaim)
{
    const std::wstring folder = WideFolder() + L"long names";
    fs::create_directories(Narrow(folder));
    const size_t limit = static_cast<size_t>(pathconf(Narrow(folder).c_str(), _PC_NAME_MAX));
    ASSERT_EQ(limit, 255u);
    struct Case {
        std::wstring stem;
        bool numberFits;  // "stem(1).mp4" still fits
    };
    const Case cases[] = {
        { std::wstring(240, L'a'), true },           // 244 bytes with ".mp4"
        { std::wstring(82, L'名'), true },            // 250 bytes
        { std::wstring(249, L'b'), false },          // 253
        { std::wstring(83, L'名'), false },           // 253
        { std::wstring(251, L'c'), false },          // 255
    };
    for (const Case& c : cases) {
        const std::wstring wanted = folder + L"/" + c.stem + L".mp4";
        SCOPED_TRACE(Narrow(c.stem + L".mp4").size());
        OutputClaim first, second;
        ASSERT_TRUE(first.Claim(wanted)) << Narrow(first.Failure());
        EXPECT_EQ(first.Path(), wanted);
        for (const std::string& name : Names(folder))
            EXPECT_LE(name.size(), limit);
        EXPECT_EQ(Names(folder).size(), 2u) << "a claim and a working file";
        EXPECT_EQ(second.Claim(wanted), c.numberFits);
        if (!c.numberFits) {
            EXPECT_EQ(second.Failure().rfind(L"导出名称太长", 0), 0u) << Narrow(second.Failure());
        }
        second.Release();
        std::ofstream(Narrow(first.WorkingPath())) << "whole";
        ASSERT_TRUE(first.Commit()) << Narrow(first.Failure());
        EXPECT_EQ(Content(wanted), "whole");
        EXPECT_EQ(Names(folder), std::vector<std::string> { Narrow(c.stem + L".mp4") });
        fs::remove(Narrow(wanted));
    }

    const std::string killed = Narrow(folder) + "/" + Narrow(std::wstring(82, L'名')) + ".mp4";
    RemoveEndedSessionFolders({ Wide(KilledClaim(killed, Folder() + "long killed/")) });
    EXPECT_TRUE(Names(folder).empty()) << "the next start did not find a long name's claim";
}

// Two starts at once remove one ended run's claim, and a living job claims that name between the
// first start's reading of the claim and its removing: the living job's claim is never removed.
TEST(OutputClaim, TwoStartsAtOnceNeverRemoveALivingJobsClaim)
{
    const std::string base = Folder() + "two starts/", folder = base + "out", wanted = folder + "/raced.mp4";
    fs::create_directories(folder);
    const std::string work = KilledClaim(wanted, base);
    ASSERT_EQ(Names(Wide(folder)), (std::vector<std::string> { ".raced.mp4.claim", ".raced.part.mp4" }));

    OutputClaim living;
    bool inside = false;
    SetEndedOutputRemovalHookForTesting([&] {
        if (inside)
            return;
        inside = true;
        RemoveEndedSessionFolders({ Wide(work) });  // the second start, whole
        EXPECT_TRUE(living.Claim(Wide(wanted)));    // a job of a living editor
        std::ofstream(Narrow(living.WorkingPath())) << "living";
    });
    RemoveEndedSessionFolders({ Wide(work) });
    SetEndedOutputRemovalHookForTesting({});
    ASSERT_TRUE(inside);
    ASSERT_TRUE(Exists(living.WorkingPath())) << "a start removed the living job's working file";
    ASSERT_TRUE(living.Commit()) << Narrow(living.Failure());
    EXPECT_EQ(Content(living.Path()), "living");
    EXPECT_EQ(Names(Wide(folder)), std::vector<std::string> { fs::path(Narrow(living.Path())).filename().string() })
        << "the ended run's claim stayed, or the living job's claim was lost";
    EXPECT_TRUE(Names(Wide(work)).empty());
}

// An earlier version's run, killed before the update, left its claim as a symbolic link and its
// record without the output's line: this version's first start clears it all the same.
TEST(OutputClaim, AClaimAnEarlierVersionLeftIsClearedToo)
{
    const std::string base = Folder() + "earlier/", folder = base + "out", work = base + "work";
    fs::create_directories(folder);
    const pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    ASSERT_GT(ended, 0);
    int status = 0;
    waitpid(ended, &status, 0);
    const std::string session = "session-" + std::to_string(ended) + "-12345";
    fs::create_directories(work + "/" + session);
    ASSERT_EQ(symlink(session.c_str(), (folder + "/.old.mp4.claim").c_str()), 0);
    std::ofstream(folder + "/.old.part.mp4") << "half";
    std::ofstream(work + "/" + session + "/output-1.claim") << folder << "/.old.mp4.claim\n" << folder << "/.old.part.mp4\n";
    RemoveEndedSessionFolders({ Wide(work) });
    EXPECT_TRUE(Names(Wide(folder)).empty());
    EXPECT_TRUE(Names(Wide(work)).empty());
}

TEST(OutputClaim, FoldersAreMadeByTheClaimAndGoWithAnUnusedOne)
{
    const std::wstring base = WideFolder() + L"claim folders";
    fs::create_directories(Narrow(base));
    {
        OutputClaim claim;
        ASSERT_TRUE(claim.Claim(base + L"/missing/deeper/b.mp4"));
        EXPECT_TRUE(fs::is_directory(Narrow(base + L"/missing/deeper")));
    }
    EXPECT_FALSE(fs::exists(Narrow(base + L"/missing"))) << "a claim let go left the folders it made";
    OutputClaim kept;
    ASSERT_TRUE(kept.Claim(base + L"/made/c.mp4"));
    ASSERT_TRUE(kept.Commit());
    EXPECT_TRUE(Exists(base + L"/made/c.mp4"));
}

// A claim that cannot be taken says why, naming the folder or the name, before any encoder runs:
// and a folder or name the file functions would read as another folder is refused, never made.
TEST(OutputClaim, AFolderOrNameItCannotTakeIsToldByItsCause)
{
    const std::wstring base = WideFolder() + L"refused";
    fs::create_directories(Narrow(base));
    std::ofstream(Narrow(base + L"/a file")) << "not a folder";
    fs::create_directories(Narrow(base + L"/back\\slash"));
    struct Case {
        const char* what;
        std::wstring folder, name;
        const wchar_t* told;  // the notice's start
        std::wstring named;   // what it names
    };
    std::vector<Case> cases = {
        { "a file for a folder", base + L"/a file", L"b.mp4", L"无法写入导出目录", base + L"/a file" },
        { "a name too long", base, std::wstring(252, L'n') + L".mp4", L"导出名称太长", std::wstring(24, L'n') },
        { "a backslash in the folder", base + L"/back\\slash", L"b.mp4", L"无法导出到名称中含有“\\”的目录", base + L"/back\\slash" },
        { "a backslash in the name", base, L"a\\b.mp4", L"导出名称中含有“\\”", L"a\\b.mp4" },
    };
    const std::wstring locked = base + L"/locked";
    fs::create_directories(Narrow(locked));
    fs::permissions(Narrow(locked), fs::perms::owner_read | fs::perms::owner_exec);
    if (access(Narrow(locked).c_str(), W_OK) != 0)  // the superuser writes into any folder
        cases.push_back({ "a folder without the right to write", locked + L"/new", L"b.mp4", L"无法写入导出目录", locked });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OutputClaim refused;
        EXPECT_FALSE(refused.Claim(c.folder, c.name));
        EXPECT_FALSE(refused.Claimed());
        EXPECT_EQ(refused.Failure().rfind(c.told, 0), 0u) << Narrow(refused.Failure());
        EXPECT_NE(refused.Failure().find(c.named), std::wstring::npos) << Narrow(refused.Failure());
    }
    fs::permissions(Narrow(locked), fs::perms::owner_all);
    EXPECT_EQ(Names(base), (std::vector<std::string> { "a file", "back\\slash", "locked" })) << "a folder or a file was made";
    EXPECT_TRUE(Names(base + L"/back\\slash").empty());
    EXPECT_TRUE(Names(locked).empty());
}

// Jobs claiming one name at once each get a name of their own, and each keeps its claim: a job
// that loses the race for a name never takes the winner's marker with it. Raced a few times over,
// so that a lost race shows.
TEST(OutputClaim, JobsClaimingOneNameAtOnceGetOneEach)
{
    const std::wstring raced = WideFolder() + L"raced/raced.mp4";
    constexpr int kJobs = 8, kRaces = 10;
    for (int race = 0; race < kRaces; ++race) {
        SCOPED_TRACE(race);
        std::vector<OutputClaim> claims(kJobs);
        std::vector<std::thread> jobs;
        for (int i = 0; i < kJobs; ++i)
            jobs.emplace_back([&, i] { EXPECT_TRUE(claims[i].Claim(raced)); });
        for (std::thread& job : jobs)
            job.join();
        std::vector<std::wstring> names;
        for (const OutputClaim& claim : claims) {
            names.push_back(claim.Path());
            EXPECT_TRUE(fs::exists(MarkerOf(claim.Path()))) << Narrow(claim.Path()) << " lost its claim";
            EXPECT_TRUE(Exists(claim.WorkingPath()));
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
    }
    EXPECT_TRUE(Names(WideFolder() + L"raced").empty()) << "a claim let go left a file";
}

// A claim whose run ended on this computer and whose work folder went too (a temporary folder
// emptied at boot) is cleared when a job next claims that name: the job gets the name itself, and
// the ended run's working file goes. A claim naming another computer's run, or one an earlier
// version made (which names no computer), may belong to a living editor: it stays, and the job
// takes the next name.
TEST(OutputClaim, AnEndedRunsClaimWithoutItsRecordIsClearedOnlyWhereItsComputerIsThisOne)
{
    const std::string folder = Folder() + "no record/";
    const pid_t ended = EndedProcess();
    struct Case {
        const char* name;
        std::string session;
        bool cleared;
    };
    const Case cases[] = {
        { "an ended run of this computer", SessionNamed(ended, ComputerIdentity()), true },
        { "a run of another computer", SessionNamed(ended, OtherComputer()), false },
        { "an earlier version's run", SessionNamed(ended, ""), false },
        { "a living run of this computer", SessionFolderName(), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::ofstream(folder + ".clip.mp4.claim") << c.session << '\n';
        std::ofstream(folder + ".clip.part.mp4") << "half written";
        OutputClaim claim;
        ASSERT_TRUE(claim.Claim(Wide(folder + "clip.mp4")));
        EXPECT_EQ(Narrow(claim.Path()), folder + (c.cleared ? "clip.mp4" : "clip(1).mp4"));
        EXPECT_EQ(Content(Wide(folder + ".clip.mp4.claim")) == c.session + '\n', !c.cleared);
        EXPECT_EQ(Content(Wide(folder + ".clip.part.mp4")) == "half written", !c.cleared);
        claim.Release();
    }
}

// A start killed between taking an ended run's record and removing it left the record under a
// taken name: the next start takes it again once that start has ended too (its session's name, or
// an earlier version's process id, says so), and clears the claim. One taken by a start that still
// runs is that start's to finish.
TEST(OutputClaim, ARecordAKilledStartTookIsTakenAgain)
{
    const pid_t endedStart = EndedProcess();
    struct Case {
        const char* name;
        std::string remover;
        bool cleared;
    };
    const Case cases[] = {
        { "a start of this computer that ended", SessionNamed(endedStart, ComputerIdentity()), true },
        { "an earlier version's start that ended", std::to_string(endedStart), true },
        { "a start that still runs", SessionFolderName(), false },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = Folder() + "taken " + std::to_string(++n) + "/", wanted = base + "out/taken.mp4";
        const std::string work = KilledClaim(wanted, base);
        const std::vector<std::string> sessions = Names(Wide(work));
        ASSERT_EQ(sessions.size(), 1u);
        const std::string session = work + "/" + sessions.front();
        ASSERT_EQ(Names(Wide(session)), std::vector<std::string> { "output-1.claim" });
        fs::rename(session + "/output-1.claim", session + "/output-1.claim.taken-" + c.remover + "-1");
        RemoveEndedSessionFolders({ Wide(work) });
        EXPECT_EQ(Names(Wide(base + "out")).empty(), c.cleared) << testing::PrintToString(Names(Wide(base + "out")));
    }
}
