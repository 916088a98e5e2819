// Every row of the editor's skins holds its fixed-size controls whole at every scale: a field, a
// button or a picture taller than the room its row leaves it is cut at its foot. The skins are
// read as XML and measured with the framework's own scaling, from 100 % to 200 %.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "EditorTestSupport.h"
#include "ui/core/DPI.h"

namespace {

RECT RectOf(const TiXmlElement* element, const char* key)
{
    int left = 0, top = 0, right = 0, bottom = 0;
    const char* text = element->Attribute(key);
    if (text != nullptr)
        std::sscanf(text, "%d,%d,%d,%d", &left, &top, &right, &bottom);
    return RECT { left, top, right, bottom };
}

int IntOf(const TiXmlElement* element, const char* key)
{
    const char* text = element->Attribute(key);
    return text != nullptr ? std::atoi(text) : 0;
}

bool Flows(const TiXmlElement* child)
{
    const char* floating = child->Attribute("float");
    const char* visible = child->Attribute("visible");
    return !(floating && std::string(floating) == "true") && !(visible && std::string(visible) == "false");
}

// The height a layout's content has at the scale, when its skin fixes it: its own, or the room its
// fixed-height row leaves it. 0: it takes what it is given.
int ContentHeight(const TiXmlElement* element, const SkinUI::CDPI& dpi)
{
    int height = dpi.Scale(IntOf(element, "height"));
    const TiXmlElement* parent = element->Parent() ? element->Parent()->ToElement() : nullptr;
    if (height == 0 && parent != nullptr && (parent->ValueStr() == "HorizontalLayout" || parent->ValueStr() == "ListContainerElement")) {
        const int room = ContentHeight(parent, dpi);
        const RECT padding = dpi.Scale(RectOf(element, "padding"));
        height = room > 0 ? room - padding.top - padding.bottom : 0;
    }
    if (height == 0)
        return 0;
    const RECT inset = dpi.Scale(RectOf(element, "inset"));
    return height - inset.top - inset.bottom;
}

struct Misfit {
    std::string where;
    int dpi, need, room;
};

// A row's controls, each with its padding, against the row's content height; a stack of controls
// all of fixed height, with the space between them, against the stack's.
void CheckLayout(const TiXmlElement* layout, const std::string& file, std::vector<Misfit>& misfits)
{
    const bool row = layout->ValueStr() == "HorizontalLayout";
    if (!row && layout->ValueStr() != "VerticalLayout")
        return;
    for (UINT dpiValue : { 96u, 120u, 144u, 168u, 192u }) {
        SkinUI::CDPI dpi;
        dpi.SetScale(dpiValue);
        const int room = ContentHeight(layout, dpi);
        if (room <= 0)
            return;
        int stacked = 0, count = 0;
        for (const TiXmlElement* child = layout->FirstChildElement(); child; child = child->NextSiblingElement()) {
            if (!Flows(child))
                continue;
            const RECT padding = dpi.Scale(RectOf(child, "padding"));
            const int need = dpi.Scale(IntOf(child, "height")) + padding.top + padding.bottom;
            if (IntOf(child, "height") == 0 && !row)
                return;  // a stack with a control of no fixed height gives it what is left
            const char* name = child->Attribute("name");
            if (row && need > room)
                misfits.push_back({ file + " " + child->ValueStr() + " " + (name ? name : "(unnamed)"), static_cast<int>(dpiValue), need, room });
            stacked += need;
            ++count;
        }
        if (!row && count > 1)
            stacked += dpi.Scale(IntOf(layout, "childpadding")) * (count - 1);
        const char* name = layout->Attribute("name");
        if (!row && stacked > room)
            misfits.push_back({ file + " stack " + (name ? name : "(unnamed)"), static_cast<int>(dpiValue), stacked, room });
    }
}

void Walk(const TiXmlElement* element, const std::string& file, std::vector<Misfit>& misfits)
{
    for (; element != nullptr; element = element->NextSiblingElement()) {
        CheckLayout(element, file, misfits);
        Walk(element->FirstChildElement(), file, misfits);
    }
}

}  // namespace

TEST(SkinFit, EveryRowHoldsItsControlsWholeAtEveryScale)
{
    std::vector<Misfit> misfits;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QUILL_SOURCE_DIR "/skins")) {
        if (entry.path().extension() != ".xml")
            continue;
        TiXmlDocument document;
        const std::string text = ReadFileText(entry.path().string());
        document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
        ASSERT_FALSE(document.Error()) << entry.path();
        Walk(document.RootElement(), entry.path().filename().string(), misfits);
        ++files;
    }
    EXPECT_GT(files, 10) << "the skins were read";
    for (const Misfit& m : misfits)
        ADD_FAILURE() << m.where << " at " << m.dpi << " DPI needs " << m.need << " px of the " << m.room << " its row leaves";
}
