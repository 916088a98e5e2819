#pragma once
// An export's output, written under a working name until it is whole. A job claims the name the
// user gets ("name.mp4", else "name(1).mp4" ...), has its encoder write the working file beside it
// (".name.part.mp4", same folder, so the last step is a rename on one file system), judges that
// file, and commits: only then does a file appear under the claimed name. A job that ends any other
// way releases the claim, and its working file goes with it. So a kill at any moment leaves no file
// under a name the user chose.
//
// The claim is a small marker beside the name (".name.mp4.claim", a link naming this run's session
// folder), made so that only one maker succeeds: two jobs, or two editors, never pick one name, and
// the name stays claimed while the working file grows. Each claim is also recorded in this run's
// session folder before it is made, so the next start removes what a killed run was writing (its
// working files and claims) and nothing else: a marker that names another, living editor is left.
//
// The claim is the first thing a job writes into its output folder, so that is when a missing folder
// is made, and a claim released unused takes the folders it made with it when they are left empty.
// One job owns a claim; it is moved, never shared.

#include <string>
#include <vector>

class OutputClaim {
public:
    OutputClaim() = default;
    ~OutputClaim();
    OutputClaim(OutputClaim&& other) noexcept;
    OutputClaim& operator=(OutputClaim&& other) noexcept;
    OutputClaim(const OutputClaim&) = delete;
    OutputClaim& operator=(const OutputClaim&) = delete;

    // Claims the first free name from `wanted` on and makes its working file, empty. False, with
    // nothing claimed and nothing left behind, when the folder cannot be made or written: the job
    // fails before its first encoder run.
    bool Claim(const std::wstring& wanted);
    bool Claimed() const { return !m_marker.empty(); }
    // The name the user gets, and the file the job writes until then.
    const std::wstring& Path() const { return m_path; }
    const std::wstring& WorkingPath() const { return m_working; }
    // Moves the judged working file to the claimed name and lets the claim go. A file that got
    // there meanwhile by other means is never replaced: the output takes the next free name, which
    // Path() names afterwards. False when the working file cannot be moved (the claim is released).
    bool Commit();
    // Removes the working file, the claim and the folders Claim made that are left empty.
    void Release();

private:
    bool ClaimName(const std::wstring& candidate);
    void Forget();

    std::wstring m_wanted, m_path, m_working;
    std::string m_marker, m_record;
    std::vector<std::string> m_madeFolders;  // deepest last
};

// At start, inside the folder an ended run left: each output that run had claimed and not
// committed loses its working file and its claim. A claim that names anyone else is left.
void RemoveEndedRunOutputs(const std::string& sessionFolder, const std::string& sessionName);
