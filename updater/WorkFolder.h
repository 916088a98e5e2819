#pragma once
#include <string>

// This run's own folder under the temporary folder ("vkupdate-XXXXXX", made fresh, mode 0700),
// where the update is downloaded and unpacked. The run holds a lock on it while it lives, so
// that another run's clean-up leaves it alone, and removes it at the end. Owned by the entry
// point; not copyable.
class WorkFolder {
public:
    WorkFolder();
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    // Ends in "/"; empty when no folder could be made (logged).
    const std::wstring& Path() const { return m_path; }

private:
    std::wstring m_path;
    int m_fd { -1 };
};

// Removes this user's work folders of earlier runs that no run holds any more (a run that was
// killed leaves its folder); called when the updater starts.
void RemoveStaleWorkFolders();
