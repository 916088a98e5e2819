#pragma once
// An export's output, written under a working name until it is whole. A job claims the name the
// user gets ("name.mp4", else "name(1).mp4" ...), has its encoder write the working file beside it
// (".name.part.mp4", same folder, so the last step is a rename on one file system), judges that
// file, and commits: only then does a file appear under the claimed name. A job that ends any other
// way releases the claim, and its working file goes with it. So a kill at any moment leaves no file
// under a name the user chose.
//
// It works in every folder a user can write, USB sticks and camera cards (FAT, exFAT) and shares
// included, which have neither symbolic links nor hard links nor a rename that refuses to replace.
// The claim is a plain file beside the name (".name.mp4.claim"), made exclusively so that only one
// maker succeeds, and holding the name of this run's session folder: two jobs, or two editors,
// never pick one name, and the name stays claimed while the working file grows. Each claim is also
// recorded in this run's session folder before it is made, so the next start removes what a killed
// run was writing (its working files and claims) and nothing else: a claim that names another,
// living editor is left. A claim whose session folder is gone too (a temporary folder emptied at
// boot) is cleared when a job next claims its name, where the claim names a run of this computer
// that has ended; one of another computer stays until its own editor clears it (the README says what
// the hidden files are). A claim is only removed while its remover holds it locked and it is still
// the very file read, so a claim a living job makes meanwhile is never taken for the ended one.
// The commit never replaces a file it did not make: where the folder offers
// no rename that refuses to replace, the name is first made, empty and exclusively, and the whole
// file is then renamed over that empty file of its own.
//
// Names as long as the folder takes keep their claim: a claim or working name that would pass the
// folder's limit is shortened and ends in a digest of the whole name, so it is still one per output.
//
// The claim is the first thing a job writes into its output folder, so that is when a missing folder
// is made, and a claim released unused takes the folders it made with it when they are left empty.
// One job owns a claim; it is moved, never shared.

#include <functional>
#include <string>
#include <vector>

#include "media/FailureCause.h"

class OutputClaim {
public:
    OutputClaim() = default;
    ~OutputClaim();
    OutputClaim(OutputClaim&& other) noexcept;
    OutputClaim& operator=(OutputClaim&& other) noexcept;
    OutputClaim(const OutputClaim&) = delete;
    OutputClaim& operator=(const OutputClaim&) = delete;

    // Claims the first free name from `wanted` on and makes its working file, empty. False, with
    // nothing claimed and nothing left behind, when the folder cannot be made or written or the
    // name is one the folder cannot take: the job fails before its first encoder run, telling the
    // user Failure().
    bool Claim(const std::wstring& wanted);
    // The same for the file `fileName` in `folder`, as the user gave them. An empty or relative
    // folder (the program's working folder, which nobody chose) is refused; so is a backslash in
    // either (outside a drive-rooted folder's separators), part of a name there, which the file
    // functions would read as a separator and write elsewhere.
    bool Claim(const std::wstring& folder, const std::wstring& fileName);
    bool Claimed() const { return !m_marker.empty(); }
    // The name the user gets, and the file the job writes until then.
    const std::wstring& Path() const { return m_path; }
    const std::wstring& WorkingPath() const { return m_working; }
    // Moves the judged working file to the claimed name and lets the claim go. A file that got
    // there meanwhile by other means is never replaced: the output takes the next free name, which
    // Path() names afterwards. False when the working file cannot be moved (the claim is released,
    // and Failure() says why).
    bool Commit();
    // Removes the working file, the claim and the folders Claim made that are left empty.
    void Release();
    // What the user is told when Claim or Commit failed: the cause, and the folder or name it
    // concerns. Empty while nothing failed.
    const std::wstring& Failure() const { return m_failure; }
    // The cause of that failure, as every export family names it; Unknown where none is known.
    FailureCause Cause() const { return m_cause; }

    // The calls of the commit's last step, so that tests play a drive that lacks the first two, or
    // stop a run at the third: each returns 0 or -1 with errno, as the system calls do. An empty one
    // is the real call.
    struct FileSystemCalls {
        std::function<int(const char* from, const char* to)> renameNoReplace;
        std::function<int(const char* from, const char* to)> link;
        std::function<int(const char* from, const char* to)> renameReplacing;  // over the empty file of the claim's own
    };
    static void SetFileSystemCallsForTesting(FileSystemCalls calls);

private:
    bool ClaimName(const std::string& path);
    bool MoveToClaimedName(const std::string& working, const std::string& path);
    void Fail(int error, const std::string& path);
    void Forget();

    std::wstring m_wanted, m_path, m_working, m_failure;
    FailureCause m_cause { FailureCause::Unknown };
    std::string m_marker, m_record;
    std::vector<std::string> m_madeFolders;  // deepest last
};

// At start, inside the folder an ended run left: each output that run had claimed and not
// committed loses its working file and its claim. A claim that names anyone else is left. Two
// starts at once never both act on one claim: each record is taken by one of them, whole, and a
// record taken by a start that was itself killed before it removed it is taken again.
void RemoveEndedRunOutputs(const std::string& sessionFolder, const std::string& sessionName);
// Called by RemoveEndedRunOutputs between reading a claim and removing it; empty for none.
void SetEndedOutputRemovalHookForTesting(std::function<void()> hook);
