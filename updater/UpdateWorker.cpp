/*
 * Runs one network job of the updater on a thread of its own: either it fetches the
 * update-information document into a size-capped buffer and parses it into records, or it
 * downloads the update file into an append-only file and checks it before keeping it open.
 * ThreadProc sleeps on two flag "events" guarded by m_eventLock: Start sets the start flag, and
 * Stop sets the quit flag and m_stopRequested. The thread clears m_busy only as it exits, and
 * WaitUntilIdle waits for that. During a transfer, the libcurl callbacks read m_stopRequested to
 * end it early. They also feed percentages to ReportProgress and hand the outcome to m_onFinished.
 */
#include "updater/UpdateWorker.h"

#include "updater/FileUtil.h"
#include "updater/UpdaterIds.h"
#include "updater/UpdaterLog.h"
#include "updater/UpdaterSettings.h"

#include <algorithm>
#include <curl/curl.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// These deleters let the unique_ptr aliases free the easy handle and the header list on every
// early return.
struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// How many of a transfer's connections were made, TLS handshake included: one per request, and a
// redirect's request opens one of its own, which may stall after the first one completed. The
// transfer's handle points to it (its private pointer).
struct ConnectWatch {
    // Incremented once per request whose connection was set up; TransferFailure compares it with
    // the redirect count.
    long connected { 0 };
};

// libcurl calls the prereq callback after a connection (TLS included) is ready and before the
// request is sent; returning OK lets the request go ahead.
int NoteConnected(void* watch, char*, char*, int, int)
{
    ++static_cast<ConnectWatch*>(watch)->connected;
    return CURL_PREREQFUNC_OK;
}

// Verified https for every request: the addresses come from a document on the network. The watch
// must live as long as the transfer.
bool SetSecureTransfer(CURL* handle, const std::string& url, ConnectWatch& watch)
{
    const TransferLimits limits = GetTransferLimits();
    // The && chain stops at the first option that fails. PRIVATE and PREREQDATA both point at the
    // watch, so NoteConnected counts into it and TransferFailure can read it back. Redirects are
    // restricted to https as well.
    bool ok = curl_easy_setopt(handle, CURLOPT_URL, url.c_str()) == CURLE_OK
        && curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK
        && curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK
        && curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK
        && curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK
        && curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
        && curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds) == CURLE_OK
        && curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytesPerSecond) == CURLE_OK
        && curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, limits.lowSpeedSeconds) == CURLE_OK
        && curl_easy_setopt(handle, CURLOPT_PRIVATE, &watch) == CURLE_OK
        && curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, NoteConnected) == CURLE_OK
        && curl_easy_setopt(handle, CURLOPT_PREREQDATA, &watch) == CURLE_OK;
    // A CA file from the settings is set only when it is non-empty and every earlier option
    // succeeded.
    if (const std::string caFile = UpdateCaFile(); ok && !caFile.empty())
        ok = curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.c_str()) == CURLE_OK;
    return ok;
}

// Why a transfer ended, in words a log reader can act on: a time-out names the limit that ended
// it (the connection, the whole answer, or the minimum rate). wholeSeconds: the transfer's own
// time limit, 0 for none.
std::string TransferFailure(CURL* handle, CURLcode result, long wholeSeconds = 0)
{
    // Errors other than a time-out keep libcurl's own message.
    if (result != CURLE_OPERATION_TIMEDOUT)
        return curl_easy_strerror(result);
    const TransferLimits limits = GetTransferLimits();
    curl_off_t elapsed = 0;
    curl_easy_getinfo(handle, CURLINFO_TOTAL_TIME_T, &elapsed);
    ConnectWatch* watch = nullptr;
    long redirects = 0;
    curl_easy_getinfo(handle, CURLINFO_PRIVATE, &watch);
    curl_easy_getinfo(handle, CURLINFO_REDIRECT_COUNT, &redirects);
    // When the whole-transfer limit is shorter, it bounds the connect time too: connect 30 s and
    // whole 20 s reports "within 20 s".
    const long connectLimit = wholeSeconds > 0 ? std::min(limits.connectSeconds, wholeSeconds) : limits.connectSeconds;
    // Each request, including each followed redirect, should add one connection. With 1 redirect
    // and connected == 1, the redirect's request never connected.
    if (!watch || watch->connected <= redirects)  // the latest request's connection was never made
        return "no connection within " + std::to_string(connectLimit) + " s (the server did not complete it or its TLS handshake)";
    // TOTAL_TIME_T is in microseconds, and a 0.1 s margin counts near misses: for 20 s, an elapsed
    // time of 19,900,000 µs or more blames the whole-answer limit.
    if (wholeSeconds > 0 && elapsed >= curl_off_t(wholeSeconds) * 1000000 - 100000)
        return "the answer was not complete within " + std::to_string(wholeSeconds) + " s";
    // With the connection made and the whole limit not reached, only the low-speed limit is left
    // to have ended it.
    return "too slow: under " + std::to_string(limits.lowSpeedBytesPerSecond) + " bytes/s for "
        + std::to_string(limits.lowSpeedSeconds) + " s";
}

// overflowed marks a refusal for size, so the caller can tell it apart from other write errors.
struct CappedBuffer {
    std::string text;
    size_t cap;
    bool overflowed { false };
};

// Returning less than given ends the transfer: a document beyond the cap is refused, not grown.
size_t AppendToBuffer(char* data, size_t size, size_t count, void* target)
{
    auto* buffer = static_cast<CappedBuffer*>(target);
    const size_t bytes = size * count;
    // Compares against the room left rather than size + bytes; text never exceeds cap, so the
    // subtraction cannot wrap. With cap 1000, 900 held and a 200-byte chunk, 200 > 100 and the
    // chunk is refused.
    if (bytes > buffer->cap - buffer->text.size()) {
        buffer->overflowed = true;
        return 0;
    }
    buffer->text.append(data, bytes);
    return bytes;
}

// Swallows the headers that the size request writes out because CURLOPT_HEADER is set.
size_t Discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// Progress of a transfer that only has to end when its owner asks (libcurl calls it while it
// connects, too).
int StopWhenAsked(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A nonzero return makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK.
    return static_cast<const std::atomic<bool>*>(stop)->load() ? 1 : 0;
}

}  // namespace

// The thread starts at once but only waits until Start or Stop sets one of the events.
UpdateWorker::UpdateWorker(std::string url, std::string filePath, int mode)
    : m_url(std::move(url))
    , m_filePath(std::move(filePath))
    , m_mode(mode)
    , m_thread(&UpdateWorker::ThreadProc, this)
{
}

// The thread is joined before the verified descriptor is closed, so the worker thread is no longer
// able to set it.
UpdateWorker::~UpdateWorker()
{
    Stop();
    platform::JoinThread(m_thread);
    if (m_verifiedFd >= 0)
        close(m_verifiedFd);
}

void UpdateWorker::Start()
{
    // Busy first: a fetch may end (and clear it) before Signal returns.
    m_busy = true;
    Signal(m_startEvent);
}

void UpdateWorker::WaitUntilIdle()
{
    std::unique_lock lock(m_eventLock);
    // m_busy is cleared only as ThreadProc leaves its loop, so this returns once the quit event
    // has been handled.
    m_eventChanged.Wait(lock, [this] { return !m_busy; });
}

void UpdateWorker::PostReportsTo(HWND window)
{
    // The lambdas capture only the window handle and post without waiting. Success posts nothing
    // of its own: the window learns of it from the 100 that FinishDownload reports first.
    m_onProgress = [window](int percent) { ::PostMessageW(window, WM_UPDATE_PROGRESS, static_cast<WPARAM>(percent), 0); };
    m_onFinished = [window](DownloadResult result) {
        if (result == DownloadResult::kFailed)
            ::PostMessageW(window, WM_UPDATE_DOWNLOAD_FAILED, 0, 0);
    };
}

void UpdateWorker::Stop()
{
    m_stopRequested = true;  // a running download ends at its next progress call
    Signal(m_quitEvent);
}

void UpdateWorker::Signal(AutoResetEvent& event)
{
    // Notify under the lock: once the thread has seen the quit event, the owner may destroy the
    // worker, so the signalling thread must not touch it after unlocking.
    std::lock_guard lock(m_eventLock);
    event.signalled = true;
    m_eventChanged.NotifyAll();
}

UpdateRecordMap UpdateWorker::GetRecords() const
{
    // Returns a copy taken under the lock, so the caller never reads the map while ParseUpdateInfo
    // replaces it.
    std::lock_guard lock(m_recordsLock);
    return m_records;
}

void UpdateWorker::ThreadProc()
{
    for (;;) {
        std::unique_lock lock(m_eventLock);
        // The predicate guards against spurious wake-ups. Quit is tested first, so a start and a
        // quit pending together end the thread.
        m_eventChanged.Wait(lock, [this] { return m_startEvent.signalled || m_quitEvent.signalled; });
        if (m_quitEvent.signalled) {
            // Clearing the flag consumes the signal, as an auto-reset event would.
            m_quitEvent.signalled = false;
            break;
        }
        m_startEvent.signalled = false;
        // Unlocked before the job, so Stop can take the lock and signal while a transfer runs.
        lock.unlock();
        if (m_mode == kDownload) {
            // A download worker stays in the loop afterwards, waiting for another Start or the
            // quit.
            FinishDownload(Download());
        } else if (!m_skip) {
            FetchUpdateInfo();
            Signal(m_quitEvent);
        }
    }
    std::lock_guard lock(m_eventLock);
    // Notified under the lock, for the same reason as in Signal.
    m_busy = false;
    m_eventChanged.NotifyAll();
}

void UpdateWorker::FinishDownload(bool succeeded)
{
    // 100 before the result: whoever sees the result has been given every percentage.
    if (succeeded)
        ReportProgress(100);
    const DownloadResult result = succeeded ? DownloadResult::kSucceeded : DownloadResult::kFailed;
    m_downloadResult = result;
    if (m_onFinished)
        m_onFinished(result);
}

int UpdateWorker::FetchUpdateInfo()
{
    // Returns -1 when the handle or https setup fails, and the curl code when the status cannot be
    // read. Otherwise it returns 0, even when the fetch or the parse failed; those outcomes are
    // only logged.
    CurlHandle handle(curl_easy_init());
    if (!handle) {
        std::fputs("curl init failed\n", stderr);
        return -1;
    }
    curl_slist* headers = nullptr;
    for (const char* header : { "Accept:application/json", "Content-Type:application/x-www-form-urlencoded", "charset:utf-8" })
        headers = curl_slist_append(headers, header);
    const HeaderList headerList(headers);
    const TransferLimits limits = GetTransferLimits();
    const int64_t cap = limits.maxDocumentBytes;
    CappedBuffer body { std::string(), static_cast<size_t>(cap) };
    CURL* h = handle.get();
    ConnectWatch watch;
    if (!SetSecureTransfer(h, m_url, watch)) {
        LOG(ERROR) << "update info fetch not started: https cannot be set up for " << m_url;
        return -1;
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, AppendToBuffer);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(h, CURLOPT_POST, 0L);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(h, CURLOPT_HEADER, 0L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    // The whole fetch gets documentSeconds, the same limit that TransferFailure is given to name a
    // time-out.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, limits.documentSeconds * 1000L);
    // A server that announces a length above the cap is refused before the body arrives; an
    // unannounced body is stopped by AppendToBuffer instead.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(cap));
    const CURLcode result = curl_easy_perform(h);
    long status = 0;
    if (const CURLcode code = curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status); code != CURLE_OK)
        return code;
    // Checked before the generic failure, because a refused write also makes curl_easy_perform
    // fail.
    if (body.overflowed || result == CURLE_FILESIZE_EXCEEDED) {
        LOG(ERROR) << "update info refused: larger than " << cap << " bytes (" << m_url << ")";
        return 0;
    }
    if (result != CURLE_OK) {
        LOG(ERROR) << "update info fetch failed: " << TransferFailure(h, result, limits.documentSeconds) << " (" << m_url << ")";
        return 0;
    }
    if (status != 200 && status != 201) {
        LOG(ERROR) << "update info fetch failed: status " << status << " (" << m_url << ")";
        return 0;
    }
    LOG(INFO) << "curl success ";
    // The body is converted from UTF-8 before parsing; the records are replaced under
    // m_recordsLock.
    if (ParseUpdateInfo(Utf8ToAnsi(body.text)))
        LOG(INFO) << "parse cloud file success ";
    else
        LOG(ERROR) << "parse cloud file error";
    return 0;
}

bool UpdateWorker::ParseUpdateInfo(const std::string& text)
{
    std::lock_guard lock(m_recordsLock);
    return ParseUpdateInfoText(text, m_records);
}

bool UpdateWorker::Download()
{
    CurlHandle handle(curl_easy_init());
    if (!handle)
        return false;
    // -1 when no file exists yet. A file already as large as the remote one stops the download
    // below.
    m_localSize = GetLocalFileSize(m_filePath);
    // The stop flag is passed on, so closing the dialog ends even this size request.
    m_remoteSize = GetRemoteFileSize(m_url, &m_stopRequested);
    if (m_stopRequested) {
        LOG(INFO) << "download ended when the update was closed, before it began (" << m_url << ")";
        return false;
    }
    if (m_remoteSize < 0) {
        LOG(ERROR) << "download not started: the server gave no size for " << m_url << " (see above)";
        return false;
    }
    if (m_localSize >= static_cast<int64_t>(m_remoteSize)) {
        LOG(ERROR) << "download not started: " << m_filePath << " already holds " << m_localSize << " of "
                   << static_cast<int64_t>(m_remoteSize) << " bytes (" << m_url << ")";
        return false;
    }
    const int64_t expected = static_cast<int64_t>(m_remoteSize);
    if (!HasRoomFor(expected))
        return false;
    CURL* h = handle.get();
    ConnectWatch watch;
    if (!SetSecureTransfer(h, m_url, watch)) {
        LOG(ERROR) << "download not started: https cannot be set up for " << m_url;
        return false;
    }
    // Never through a link someone left at the path; the folder is ours alone anyway.
    const int fd = open(m_filePath.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    m_file = fd >= 0 ? fdopen(fd, "ab+") : nullptr;
    if (!m_file) {
        if (fd >= 0)
            close(fd);
        LOG(ERROR) << "download not started: cannot open " << m_filePath;
        return false;
    }
    m_written = 0;
    // No overall time limit: a large download is ended only by the connect and low-speed limits,
    // by a size check or by Stop.
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 0L);
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(expected));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteToFile);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, DownloadProgressCallback);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    const CURLcode result = curl_easy_perform(h);
    // The file stays open from here to the apply step: what was checked is what gets unpacked.
    const int held = std::fflush(m_file) == 0 ? dup(fileno(m_file)) : -1;
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    long status = 0;
    curl_off_t announced = -1;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    struct stat info {};
    // The size is taken from the held descriptor, not from the path.
    const int64_t onDisk = held >= 0 && fstat(held, &info) == 0 ? int64_t(info.st_size) : -1;
    // When the GET announced no length, the length from the size request is used.
    if (announced < 0)
        announced = expected;
    // Every check must pass. With a size request giving 1000, a GET announcing 1000, status 200
    // and 1000 bytes on disk, the file is kept; 999 on disk removes it.
    if (result != CURLE_OK || held < 0 || !closed || status != 200 || onDisk != announced || announced != expected) {
        if (m_stopRequested)
            LOG(INFO) << "download ended when the update was closed, " << onDisk << " of " << announced << " bytes (" << m_url << ")";
        else
            LOG(ERROR) << "download failed: " << (result != CURLE_OK ? TransferFailure(h, result) : "incomplete")
                       << ", status " << status << ", " << onDisk << " of " << announced << " bytes (" << m_url << ")";
        if (held >= 0)
            close(held);
        // The partial file is removed whatever the reason, including a requested stop.
        unlink(m_filePath.c_str());
        return false;
    }
    // The worker now owns the descriptor; the destructor closes it.
    m_verifiedFd = held;
    return true;
}

bool UpdateWorker::HasRoomFor(int64_t bytes) const
{
    const int64_t cap = GetTransferLimits().maxDownloadBytes;
    if (bytes > cap) {
        LOG(ERROR) << "download not started: " << bytes << " bytes announced, more than the " << cap
                   << " an update may have (" << m_url << ")";
        return false;
    }
    // The free space is measured for the folder part of the path: "/tmp/u/a.zip" gives "/tmp/u/",
    // and a path without a slash gives ".". If statvfs fails, only the cap is checked.
    const std::string folder = m_filePath.substr(0, m_filePath.find_last_of('/') + 1);
    struct statvfs space {};
    if (statvfs(folder.empty() ? "." : folder.c_str(), &space) == 0
        && bytes > static_cast<int64_t>(space.f_bavail) * static_cast<int64_t>(space.f_frsize)) {
        LOG(ERROR) << "download not started: " << bytes << " bytes announced, more than the free space in " << folder;
        return false;
    }
    return true;
}

int UpdateWorker::VerifiedFile() const
{
    return m_verifiedFd;
}

size_t UpdateWorker::WriteToFile(char* data, size_t size, size_t count, void* target)
{
    // A short write (disk full, I/O error, more than was announced) ends the transfer as a
    // write error.
    auto* worker = static_cast<UpdateWorker*>(target);
    const size_t bytes = size * count;
    if (static_cast<double>(worker->m_written + bytes) > worker->m_remoteSize)
        return 0;
    const size_t written = std::fwrite(data, 1, bytes, worker->m_file);
    // Only what fwrite accepted is counted; a short count also tells libcurl to stop.
    worker->m_written += written;
    return written;
}

int UpdateWorker::DownloadProgressCallback(void* clientData, int64_t totalDown, int64_t nowDown, int64_t, int64_t)
{
    auto* worker = static_cast<UpdateWorker*>(clientData);
    // TransferPercent gives 0 until libcurl knows the total.
    worker->ReportProgress(TransferPercent(double(totalDown), double(nowDown)));
    // Stop takes effect here, on the next progress call; libcurl then ends with
    // CURLE_ABORTED_BY_CALLBACK.
    return worker->m_stopRequested ? 1 : 0;
}

void UpdateWorker::ReportProgress(int percent)
{
    // libcurl calls back many times per percent; the windows only need the changes.
    if (percent == m_lastPercent || !m_onProgress)
        return;
    // m_lastPercent starts at -1, so the first 0 is reported too.
    m_lastPercent = percent;
    m_onProgress(percent);
}

double GetRemoteFileSize(std::string url, const std::atomic<bool>* stop)
{
    CurlHandle handle(curl_easy_init());
    if (!handle)
        return -1.0;
    CURL* h = handle.get();
    ConnectWatch watch;
    // A body-less request with headers only; FOLLOWLOCATION is not set, so a redirect comes back
    // as a 3xx status.
    if (!SetSecureTransfer(h, url, watch) || curl_easy_setopt(h, CURLOPT_HEADER, 1L) != CURLE_OK
        || curl_easy_setopt(h, CURLOPT_NOBODY, 1L) != CURLE_OK
        || curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Discard) != CURLE_OK)
        return -1.0;
    if (stop) {
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, StopWhenAsked);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, stop);
    }
    if (const CURLcode code = curl_easy_perform(h); code != CURLE_OK) {
        if (code != CURLE_ABORTED_BY_CALLBACK)  // its owner asked it to stop
            LOG(ERROR) << "error:" << code << ":" << TransferFailure(h, code) << " (" << url << ")";
        return -1.0;
    }
    long status = 0;
    curl_off_t length = -1;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) {
        LOG(ERROR) << "the server answered status " << status
                   << (status >= 300 && status < 400 ? " (a redirect, which is not followed)" : "") << " (" << url << ")";
        return -1.0;
    }
    // libcurl gives -1 when the server sent no Content-Length.
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0) {
        LOG(ERROR) << "the server announced no length for " << url;
        return -1.0;
    }
    return static_cast<double>(length);
}

int64_t GetLocalFileSize(std::string path)
{
    // Returns -1 when the file cannot be opened; otherwise the size is the position at its end.
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        return -1;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fclose(file);
    return static_cast<int64_t>(size);
}

int TransferPercent(double total, double now)
{
    if (total <= 0)
        return 0;
    // The result is clamped to 0..99: total 2000 and now 1999 give 99, and now 2000 gives 100,
    // clamped to 99.
    const int percent = static_cast<int>(now * 100 / total);
    return percent < 0 ? 0 : percent > 99 ? 99 : percent;
}
