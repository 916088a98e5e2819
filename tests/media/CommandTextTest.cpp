#include <gtest/gtest.h>

#include "media/CommandText.h"

#include <cstdlib>

#include "base/StringHelpers.h"
#include "platform/WinBase.h"

// A quoted argument comes back from the command-line splitter exactly as the user's file is named.
TEST(CommandText, QuotedArgumentSurvivesSplitting)
{
    const std::wstring names[] = {
        L"plain.mp4",
        L"with blank.mp4",
        L"say \"hi\".mp4",
        L"back\\\"slash.mp4",
        L"trailing backslash\\",
        L"视频 [1], it's; a:b.mp4",
    };
    for (const std::wstring& name : names) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        const std::vector<std::wstring> args =
            platform::SplitCommandLine(L"ffmpeg -i \"" + QuoteInsideArgument(name) + L"\" -y out.mp4");
        ASSERT_EQ(args.size(), 5u);
        EXPECT_EQ(args[2], name);
        EXPECT_EQ(args[3], L"-y");
    }
}

TEST(CommandText, PathsForTheEncoder)
{
    EXPECT_EQ(EncoderPath(L"/home/u/Tessaly\\out.mp4"), L"/home/u/Tessaly/out.mp4");
    // A drive-rooted work folder is the home folder's, as the file functions have it.
    EXPECT_EQ(EncoderPath(L"C:\\ZaDaro\\temp1.png"), AnsiToWide(std::getenv("HOME")) + L"/ZaDaro/temp1.png");
    // Quoted for the option parser, then every graph-special character escaped once more.
    EXPECT_EQ(EscapeFilterPath(L"/v/[a] b'c,d;e:f.mkv"), L"\\'/v/\\[a\\] b\\'\\\\\\'\\'c\\,d\\;e:f.mkv\\'");
}

// H.264 in 4:2:0 takes even sides only: a size the settings name is rounded down to even sides,
// and without one (either side missing) the scale filter rounds the source's own size.
TEST(CommandText, SizeForTheEncoderIsEven)
{
    const std::wstring filter = L" -vf " + std::wstring(kEvenSizeFilter) + L" ";
    struct Case { const wchar_t *width, *height; std::wstring want; } cases[] = {
        { L"160", L"120", L" -s 160x120 " },
        { L"161", L"120", L" -s 160x120 " },
        { L"160", L"121", L" -s 160x120 " },
        { L"1921", L"1081", L" -s 1920x1080 " },
        { L"", L"", filter },
        { L"161", L"", filter },
        { L"", L"121", filter },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(std::wstring(c.width) + L"x" + c.height));
        EXPECT_EQ(EvenSizeOption(c.width, c.height), c.want);
    }
}
