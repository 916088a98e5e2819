// The program's own code waits only through the platform's checked waits: the folders whose code a
// window's thread may run (ui/, editor/, media/, base/, updater/) hold no std:: wait (a condition
// variable's, a sleep, a join, a future's), no C library wait and none of their headers. Such a
// wait is one the blocking check cannot see. Comments and literals are not code, so words in them
// do not count; everything else does, whatever it is called through.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool IsIdentifierChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// A quote after a number's digits separates digits (1'000); anywhere else it opens a character.
bool IsDigitSeparator(const std::string& text, size_t quote)
{
    size_t start = quote;
    while (start > 0 && IsIdentifierChar(text[start - 1]))
        --start;
    return start < quote && std::isdigit(static_cast<unsigned char>(text[start]));
}

// R"x( opens a raw string when the R is its own token or follows an encoding prefix (L, u8, u, U).
bool OpensRawString(const std::string& text, size_t quote)
{
    if (quote == 0 || text[quote - 1] != 'R')
        return false;
    size_t start = quote - 1;
    while (start > 0 && IsIdentifierChar(text[start - 1]))
        --start;
    const std::string prefix = text.substr(start, quote - 1 - start);
    return prefix.empty() || prefix == "L" || prefix == "u8" || prefix == "u" || prefix == "U";
}

// The text with every comment and string or character literal turned into blanks; line ends stay,
// so a finding keeps its line number.
std::string CodeOnly(const std::string& text)
{
    std::string code = text;
    const auto blank = [&code](size_t from, size_t to) {
        for (size_t i = from; i < to && i < code.size(); ++i)
            if (code[i] != '\n')
                code[i] = ' ';
    };
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        size_t end = i + 1;
        if (c == '/' && next == '/') {
            end = text.find('\n', i);
        } else if (c == '/' && next == '*') {
            end = text.find("*/", i + 2);
            end = end == std::string::npos ? end : end + 2;
        } else if (c == '"' && OpensRawString(text, i)) {
            const size_t open = text.find('(', i);
            const std::string close = ")" + text.substr(i + 1, open - i - 1) + "\"";
            end = open == std::string::npos ? open : text.find(close, open);
            end = end == std::string::npos ? end : end + close.size();
        } else if (c == '"' || (c == '\'' && !IsDigitSeparator(text, i))) {
            for (end = i + 1; end < text.size() && text[end] != c && text[end] != '\n'; ++end)
                if (text[end] == '\\')
                    ++end;
            ++end;
        } else {
            ++i;
            continue;
        }
        end = std::min(end, text.size());
        blank(c == '"' || c == '\'' ? i + 1 : i, c == '"' || c == '\'' ? end - 1 : end);
        i = end;
    }
    return code;
}

// What waits without the check: the standard library's waits and their headers, however reached
// (a member call, a pointer, a qualified name), and the C library's.
const std::vector<std::pair<std::regex, std::string>>& Forbidden()
{
    static const std::vector<std::pair<std::regex, std::string>> forms = {
        { std::regex(R"(\bcondition_variable(_any)?\b)"), "a std::condition_variable" },
        { std::regex(R"(\bsleep_(for|until)\b)"), "a std::this_thread sleep" },
        { std::regex(R"((\.|->)\s*(wait|wait_for|wait_until|arrive_and_wait|acquire|try_acquire_for|try_acquire_until)\s*\()"),
          "a std:: wait" },
        { std::regex(R"(::\s*(wait|wait_for|wait_until|arrive_and_wait)\b)"), "a std:: wait" },
        { std::regex(R"(((\.|->)\s*join\s*\()|(::\s*join\b))"), "a std::thread join" },
        { std::regex(R"(\bstd\s*::\s*(future|shared_future|promise|packaged_task|async|latch|barrier|counting_semaphore|binary_semaphore|jthread)\b)"),
          "a std:: future, task, latch, barrier, semaphore or joining thread" },
        { std::regex(R"(#\s*include\s*<(condition_variable|future|latch|barrier|semaphore)>)"), "a header of std:: waits" },
        { std::regex(R"(\b(pthread_join|pthread_cond_wait|pthread_cond_timedwait|sem_wait|sem_timedwait|usleep|nanosleep|clock_nanosleep|sleep|waitpid)\s*\()"),
          "a C library wait" },
    };
    return forms;
}

// Whether a line of code holds a word that every form above holds one of: the forms themselves
// are asked only of those lines, which keeps the scan quick.
bool MayWait(const std::string& line)
{
    static const char* const kWords[] = { "wait", "sleep", "join", "condition_variable", "std", "acquire", "#" };
    for (const char* word : kWords)
        if (line.find(word) != std::string::npos)
            return true;
    return false;
}

// "line: what" for each forbidden wait in the code of `text`.
std::vector<std::string> FindWaits(const std::string& text)
{
    std::vector<std::string> found;
    std::istringstream lines(CodeOnly(text));
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (!MayWait(line))
            continue;
        for (const auto& [form, what] : Forbidden())
            if (std::regex_search(line, form))
                found.push_back(std::to_string(number) + ": " + what);
    }
    return found;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

TEST(WindowCodeWaits, TheScanFindsEveryFormOfAStdWaitAndNothingInCommentsOrLiterals)
{
    struct Case {
        const char* code;
        bool found;
    };
    const Case cases[] = {
        { "std::condition_variable m_left;", true },
        { "using Waker = std::condition_variable_any;", true },
        { "#include <condition_variable>", true },
        { "#include <future>", true },
        { "left.wait_for(guard, std::chrono::milliseconds(10), ready);", true },
        { "m_wake.wait_until(guard, due);", true },
        { "m_opensDone.wait(guard, [this] { return m_done; });", true },
        { "pending->wait();", true },
        { "std::this_thread::sleep_for(std::chrono::milliseconds(2));", true },
        { "this_thread::sleep_until(due);", true },
        { "worker.join();", true },
        { "m_thread -> join ();", true },
        { "std::for_each(all.begin(), all.end(), std::mem_fn(&std::thread::join));", true },
        { "std::future<void> ran = done.get_future();", true },
        { "auto result = std::async(std::launch::async, Work);", true },
        { "std::jthread worker(Run);", true },
        { "std::counting_semaphore<4> slots(4);", true },
        { "usleep(1000);", true },
        { "pthread_join(thread, nullptr);", true },
        { "waitpid(child, &status, 0);", true },
        { "::sleep(1);", true },
        { "waiter.acquire();", true },
        { "{ AutoLock wait(proxy->m_lock); }", false },
        { "#include <stop_token>", false },
        { "// worker.join() waits: not here", false },
        { "/* left.wait_for(guard, ...) */ Run();", false },
        { "Log(\"waits: worker.join(); sleep(1)\");", false },
        { "Log(R\"(std::condition_variable)\");", false },
        { "const wchar_t quote = L'\"'; worker.Start();", false },
        { "const int many = 1'000; m_thread.Post(task);", false },
        { "platform::JoinThread(worker);", false },
        { "m_left.WaitFor(guard, std::chrono::milliseconds(10), ready);", false },
        { "Sleep(20);", false },
        { "SleepUnlessClosing(200);", false },
        { "std::vector<std::wstring> parts = SplitUIString(text, L\",\"); JoinParts(parts);", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(!FindWaits(c.code).empty(), c.found);
    }
}

TEST(WindowCodeWaits, TheProgramsCodeWaitsOnlyThroughTheCheckedWaits)
{
    const fs::path source = QUILL_SOURCE_DIR;
    std::vector<std::string> found;
    int files = 0;
    for (const char* folder : { "ui", "editor", "media", "base", "updater" }) {
        for (const auto& entry : fs::recursive_directory_iterator(source / folder)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h"))
                continue;
            ++files;
            for (const std::string& finding : FindWaits(ReadFile(entry.path())))
                found.push_back(fs::relative(entry.path(), source).string() + ":" + finding);
        }
    }
    EXPECT_GT(files, 100) << "the folders were not found under " << source;
    std::string list;
    for (const std::string& finding : found)
        list += "  " + finding + "\n";
    EXPECT_TRUE(found.empty()) << "std:: waits the blocking check cannot see; use platform/base/CheckedWaits.h "
                                  "(ConditionVariable, JoinThread) or Sleep:\n"
                               << list;
}
