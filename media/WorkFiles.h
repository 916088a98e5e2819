#pragma once
// The files a run of the editor makes on its way to an output or for showing (stream files, lists,
// converted clips, thumbnails, captures, rendered watermarks and text items) live in a folder of the
// run's own, "session-<process id>-<process start>-<computer>", inside the user's private work
// folder (and, for the adjust and cover steps, inside the data folder's "TempMerge", which a home
// shared by two computers shares too). The name says whose the folder is for as long as that
// process runs, and no later process can take it (a reused process id starts at another time); the
// computer (ComputerIdentity) says where that process runs, so a run is judged ended only by the
// computer it ran on. So the quit removes exactly its own folders, the next start removes those of
// runs of this computer that ended without a quit (killed, crashed), and a second editor running
// beside, here or on another computer, never loses a file. Folders named by earlier versions,
// without the computer, are still judged by their process alone. A job removes a work file before
// it writes it and once it has used it; a picture goes once nothing shows it. Safe to call from any
// thread.

#include <string>
#include <vector>

// This run's folder in the private work folder, made when missing (with the private folder); empty
// when no folder can be made.
std::wstring SessionWorkFolder();
// The same folder's path, not made: whoever first writes into it makes it.
std::wstring SessionWorkFolderPath();
// "session-<process id>-<process start>-<computer>": the name of this run's folders.
const std::string& SessionFolderName();
// Sixteen hex digits that name this computer, the same for every run on it: a digest of its machine
// id (/etc/machine-id), else of its host name. The id itself is written nowhere.
const std::string& ComputerIdentity();
// Whether `name` is a session's name whose process has ended: one of this computer, or one an
// earlier version named without its computer.
bool NamesEndedSession(const std::string& name);
// The same, but only for a name that says it is of this computer.
bool NamesEndedSessionOfThisComputer(const std::string& name);
// This run's folder inside `parent`, made with its parents when missing (its path all the same when
// it cannot be made).
std::wstring SessionFolderIn(const std::wstring& parent);
// Whether the path lies inside this run's folder in the private work folder.
bool IsInSessionWorkFolder(const std::wstring& path);
// At quit: this run's folder, whole, out of each parent, and each parent left empty with it; first
// the outputs this run claimed and did not finish.
void RemoveSessionFolders(const std::vector<std::wstring>& parents);
// At start: the folders of runs whose process has ended, out of each parent, and first the outputs
// those runs were writing (see OutputClaim). Nothing else there is touched.
void RemoveEndedSessionFolders(const std::vector<std::wstring>& parents);

// Deletes each of the files; one that is not there is passed over.
void DeleteAll(const std::vector<std::wstring>& files);

// "<run's work folder>/<stem>-<run token>(<number>).<extension>"; empty when there is no work folder.
std::wstring ExportWorkFile(const wchar_t* stem, int number, const wchar_t* extension);
// The same with the next number of a counter shared by every caller: a name no other work file of
// this run has had.
std::wstring NewExportWorkFile(const wchar_t* stem, const wchar_t* extension);
