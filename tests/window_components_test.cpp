// The component model under the window: ownership, the class registry, and reading a stored
// layout into a form (components, properties, fields and events by name), with its errors.

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QWidget>

#include "app/unitstaffwright.h"
#include "platform/application.h"
#include "platform/class_registry.h"
#include "platform/component_reader.h"
#include "platform/component_stream.h"
#include "platform/layout_text.h"
#include "platform/qt/qt_widgetset.h"
#include "tests/support/widgetset_environment.h"
#include "platform/resources.h"

namespace {

// ---------------------------------------------------------------------------------------
// Ownership

std::vector<std::string>* destroyed = nullptr;

// Records its Name in the list that destroyed points to, when that is set, so a test can read the
// order in which components are freed.
class TTracked : public TComponent {
public:
    // Name is assigned after the base constructor has joined the component to the owner, and the
    // owner's FindComponent then finds it under that name.
    TTracked(TComponent* owner, std::string name) : TComponent(owner) { Name = std::move(name); }
    ~TTracked() override {
        if (destroyed) destroyed->push_back(Name);
    }
};

// Traced: the owner holds a, b, c and d; deleting d logs "d" and takes it off the list, leaving
// three. At the end of the block the owner logs "owner", then frees c, b and a, last made first; b
// logs before it frees b1.
TEST(Component, OwnerFreesItsComponentsLastFirstAndAFreedOneLeavesTheList) {
    std::vector<std::string> log;
    // Points at a local vector only inside the block and is reset before that vector dies, so no
    // later destructor writes to it.
    destroyed = &log;
    {
        TTracked owner(nullptr, "owner");
        new TTracked(&owner, "a");
        auto* b = new TTracked(&owner, "b");
        new TTracked(b, "b1");
        new TTracked(&owner, "c");
        auto* d = new TTracked(&owner, "d");
        delete d;
        ASSERT_EQ(owner.ComponentCount(), 3);
        EXPECT_EQ(owner.FindComponent("B"), b);  // names compare without regard to case
        EXPECT_EQ(owner.FindComponent("d"), nullptr);
        // Valid indexes run from 0 to ComponentCount() - 1, so 3 is one past the end.
        EXPECT_THROW(owner.Components(3), ERangeError);
    }
    destroyed = nullptr;
    // Each logs as its destructor begins, before it frees what it owns.
    EXPECT_EQ(log, (std::vector<std::string>{"d", "owner", "c", "b", "b1", "a"}));
}

// Class names are looked up without regard to case, as "tbutton" shows.
TEST(ClassRegistry, MakesThePlatformClassesByNameAndRefusesUnknownOnes) {
    TComponent owner;
    for (const char* name : {"TMemo", "tbutton", "TStatusBar", "TMainMenu", "TMenuItem"}) {
        SCOPED_TRACE(name);
        TComponent* made = CreateComponent(name, &owner);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->Owner(), &owner);
    }
    // Components keep the order they were made in, so 0 is the TMemo and 4 the TMenuItem from the
    // loop.
    EXPECT_NE(dynamic_cast<TMemo*>(owner.Components(0)), nullptr);
    EXPECT_NE(dynamic_cast<TMenuItem*>(owner.Components(4)), nullptr);
    EXPECT_THROW(CreateComponent("TListBox", &owner), EClassNotFound);

    // Registers TMemo under a second name; from then on that name makes a TMemo.
    RegisterClass<TMemo>("TListBox");
    EXPECT_NE(dynamic_cast<TMemo*>(CreateComponent("TListBox", &owner)), nullptr);
}

// ---------------------------------------------------------------------------------------
// The window's own stored layout, as the build compiles it in

struct ExpectedBounds {
    // The bounds one control should have before the first layout.
    const char* name;
    std::int32_t left, top, width, height;
};

// Builds the real window from its compiled-in layout before each test and frees it after.
class StoredLayout : public ::testing::Test {
protected:
    void SetUp() override {
        // With this set, CreateForm fails with EResNotFound when no layout exists for the class,
        // instead of giving an empty window.
        RequireDerivedFormResource = true;
        // CreateForm stores the new window in the variable it is handed, and the first window made
        // becomes the main form.
        Application->CreateForm(FormStaffwright);
        form = FormStaffwright;
    }
    void TearDown() override {
        // Deleting the main window also clears Application->MainForm(); the variable is nulled so
        // the next test starts from nothing.
        delete FormStaffwright;
        FormStaffwright = nullptr;
        // Reset so that suites that follow create forms without a layout.
        RequireDerivedFormResource = false;
    }
    TFormStaffwright* form = nullptr;
};

TEST_F(StoredLayout, IsCompiledInAsAComponentStream) {
    // Layouts are found by the class name in upper case; the stream starts with the four-byte
    // signature "TPF0".
    const std::string_view* resource = FindResource("TFORMSTAFFWRIGHT");
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->substr(0, 4), "TPF0");
    const std::string_view* icon = FindResource("MAINICON");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->substr(0, 4), std::string_view("\0\0\1\0", 4));
}

// The stored order includes menu components, which are owned by the window but are not controls.
TEST_F(StoredLayout, CreatesTheComponentsInStoredOrderOwnedByTheWindow) {
    EXPECT_EQ(form->Name, "FormStaffwright");
    EXPECT_EQ(Application->MainForm(), form);
    const std::vector<std::string> order = {"MemoStaffwright", "MemoMusicXml", "StatusBar",   "ButtonPaste",
                                            "MainMenu1",       "MenuItemFIle", "MenuItemSave", "MenuItemExit"};
    ASSERT_EQ(form->ComponentCount(), static_cast<std::int32_t>(order.size()));
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(form->Components(static_cast<std::int32_t>(i))->Name, order[i]);

    // The four controls have the window as their parent, in the same order.
    ASSERT_EQ(form->ControlCount(), 4);
    // Only the four visual components are controls; the menu and its items appear among the
    // components but not here.
    EXPECT_EQ(form->Controls(0), form->MemoStaffwright);
    EXPECT_EQ(form->Controls(1), form->MemoMusicXml);
    EXPECT_EQ(form->Controls(2), form->StatusBar);
    EXPECT_EQ(form->Controls(3), form->ButtonPaste);
}

// Each published field holds the component of the same name; the menu item's field is spelled
// MenuItemFIle, as in the layout.
TEST_F(StoredLayout, FillsEveryFieldByName) {
    EXPECT_EQ(form->ButtonPaste, form->FindComponent("ButtonPaste"));
    EXPECT_EQ(form->MainMenu1, form->FindComponent("MainMenu1"));
    EXPECT_EQ(form->MemoMusicXml, form->FindComponent("MemoMusicXml"));
    EXPECT_EQ(form->MemoStaffwright, form->FindComponent("MemoStaffwright"));
    EXPECT_EQ(form->MenuItemSave, form->FindComponent("MenuItemSave"));
    EXPECT_EQ(form->MenuItemExit, form->FindComponent("MenuItemExit"));
    EXPECT_EQ(form->MenuItemFIle, form->FindComponent("MenuItemFIle"));
    EXPECT_EQ(form->StatusBar, form->FindComponent("StatusBar"));
    EXPECT_NE(form->StatusBar, nullptr);
}

TEST_F(StoredLayout, SetsTheStoredPropertiesAndTheDefaults) {
    EXPECT_EQ(form->Caption(), "Staffwright");
    EXPECT_EQ(form->Left(), 0);
    EXPECT_EQ(form->Top(), 236);
    EXPECT_EQ(form->ClientWidth(), 1280);
    EXPECT_EQ(form->ClientHeight(), 259);
    // The stored Menu property is a reference, resolved to the MainMenu1 component by name.
    EXPECT_EQ(form->Menu(), form->MainMenu1);
    EXPECT_FALSE(form->Visible());  // not shown until Application.Run

    // Before the first layout every control sits where the layout put it.
    for (const ExpectedBounds& e : {ExpectedBounds{"MemoStaffwright", 1, 128, 1432, 69},
                                    ExpectedBounds{"MemoMusicXml", 1, 64, 1432, 58},
                                    ExpectedBounds{"StatusBar", 0, 244, 1280, 15},
                                    ExpectedBounds{"ButtonPaste", 96, 208, 456, 25}}) {
        SCOPED_TRACE(e.name);
        auto* control = dynamic_cast<TControl*>(form->FindComponent(e.name));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->Left(), e.left);
        EXPECT_EQ(control->Top(), e.top);
        EXPECT_EQ(control->Width(), e.width);
        EXPECT_EQ(control->Height(), e.height);
    }
    // Both styles are enumeration values read by name from the layout, and they differ.
    EXPECT_EQ(form->MemoStaffwright->ScrollBars(), TScrollStyle::ssBoth);
    EXPECT_EQ(form->MemoMusicXml->ScrollBars(), TScrollStyle::ssAutoBoth);
    EXPECT_TRUE(form->MemoStaffwright->WordWrap());
    EXPECT_TRUE(form->MemoMusicXml->WordWrap());
    EXPECT_EQ(form->MemoStaffwright->TabOrder(), 0);
    EXPECT_EQ(form->MemoMusicXml->TabOrder(), 1);
    EXPECT_EQ(form->ButtonPaste->TabOrder(), 3);
    EXPECT_EQ(form->StatusBar->Align(), TAlign::alBottom);
    EXPECT_TRUE(form->StatusBar->SimplePanel());
    EXPECT_EQ(form->StatusBar->SimpleText(), "");
    EXPECT_EQ(form->ButtonPaste->Caption(), "Save Midi to Desktop (Clipboard-01.mid), (Clipboard-02.mid) etc.)");
}

// Items() of a main menu is its root item; that root's children are the entries on the bar.
TEST_F(StoredLayout, HoldsTheFileMenuWithItsTwoEntries) {
    TMenuItem& bar = form->MainMenu1->Items();
    ASSERT_EQ(bar.Count(), 1);
    EXPECT_EQ(bar.Items(0), form->MenuItemFIle);
    EXPECT_EQ(form->MenuItemFIle->Caption(), "&File");
    ASSERT_EQ(form->MenuItemFIle->Count(), 2);
    EXPECT_EQ(form->MenuItemFIle->Items(0), form->MenuItemSave);
    EXPECT_EQ(form->MenuItemFIle->Items(1), form->MenuItemExit);
    EXPECT_EQ(form->MenuItemSave->Caption(), "&Save as MusicXML");
    EXPECT_EQ(form->MenuItemExit->Caption(), "&Exit");
    // An event converts to false when no handler is bound; of the three items only Save has one.
    EXPECT_FALSE(form->MenuItemFIle->OnClick);
    EXPECT_TRUE(form->MenuItemSave->OnClick);
    EXPECT_FALSE(form->MenuItemExit->OnClick);
}

TEST_F(StoredLayout, BindsTheStoredEventsAndRunsOnCreate) {
    // The window's handlers share their names with its events; the events are TForm's.
    const TForm& window = *form;
    // Each handler is reached through the TForm base, so these checks see the events bound by the
    // reader.
    EXPECT_TRUE(window.OnCreate && window.OnResize && window.OnKeyDown && window.OnKeyPress && window.OnMouseDown &&
                window.OnDragDrop && window.OnDragOver);
    EXPECT_TRUE(form->MemoStaffwright->OnChange);
    EXPECT_TRUE(form->MemoStaffwright->OnKeyDown);
    EXPECT_FALSE(form->MemoMusicXml->OnKeyDown);
    EXPECT_TRUE(form->ButtonPaste->OnClick);

    // OnCreate emptied both text areas (the stored placeholder lines are never seen) and
    // hid the score; the notes area was hidden by the layout itself.
    EXPECT_EQ(form->MemoMusicXml->Lines.Count(), 0);
    EXPECT_EQ(form->MemoStaffwright->Lines.Count(), 0);
    EXPECT_FALSE(form->MemoMusicXml->Visible());
    EXPECT_FALSE(form->MemoStaffwright->Visible());
    EXPECT_TRUE(form->ButtonPaste->Visible());
    EXPECT_TRUE(form->StatusBar->Visible());
    // Nothing has a native widget before the window is shown.
    EXPECT_FALSE(form->HandleAllocated());
    EXPECT_FALSE(form->ButtonPaste->HandleAllocated());
}

// Calls the bound handlers directly with no drag source: drag-over empties the score area and
// leaves accept true; a drop empties it too but keeps the notes area.
TEST_F(StoredLayout, BoundHandlersRunOnThisWindow) {
    form->MemoStaffwright->Lines.Add("dragged");
    bool accept = true;
    form->OnDragOver(form, nullptr, 3, 4, TDragState::dsDragMove, accept);
    EXPECT_EQ(form->MemoStaffwright->Lines.Count(), 0);
    EXPECT_TRUE(accept);

    form->MemoStaffwright->Lines.Add("dropped");
    form->MemoMusicXml->Lines.Add("score");
    form->OnDragDrop(form, nullptr, 3, 4);
    EXPECT_EQ(form->MemoStaffwright->Lines.Count(), 0);
    EXPECT_EQ(form->MemoMusicXml->Lines.Count(), 1);

    // StaffwrightError shows its text as the status bar's single text; an empty text clears it.
    form->StaffwrightError("Data is too big");
    EXPECT_EQ(form->StatusBar->SimpleText(), "Data is too big");
    form->StaffwrightError("");
    EXPECT_EQ(form->StatusBar->SimpleText(), "");
}

// ---------------------------------------------------------------------------------------
// Layouts that cannot be read, and forms without a layout

class TTestForm : public TForm {
public:
    using TForm::TForm;
    // Stay null until the reader fills them by name from the layout.
    TMemo* Memo = nullptr;
    TButton* Button = nullptr;
    int clicks = 0;
    void ButtonClick(TObject*) { ++clicks; }
    void MemoKeyDown(TObject*, std::uint16_t&, TShiftState) {}

    // The table of published fields and methods that the reader may bind by name; built once, on
    // the first call. A method's signature decides which events it fits: ButtonClick fits OnClick,
    // MemoKeyDown fits OnKeyDown but not OnChange.
    static const TFormClassInfo& ClassInfo() {
        static const TFormClassInfo info = TFormClassInfo("TTestForm")
            .Published("Memo", &TTestForm::Memo)
            .Published("Button", &TTestForm::Button)
            .Published("ButtonClick", &TTestForm::ButtonClick)
            .Published("MemoKeyDown", &TTestForm::MemoKeyDown);
        return info;
    }
};

// A form class that no layout belongs to.
class TBareForm : public TForm {
public:
    using TForm::TForm;
    // A table with no published fields or methods.
    static const TFormClassInfo& ClassInfo() {
        static const TFormClassInfo info("TBareForm");
        return info;
    }
};

// Reads a layout from text, bypassing the compiled-in resources, and always binds against
// TTestForm's table, whatever form is passed.
void ReadInto(TForm& form, const std::string& layout) {
    TComponentReader reader(form, TTestForm::ClassInfo());
    reader.ReadRoot(ParseLayoutText(layout));
}

// For example TestLayout("  Width = 3\n", "") gives "object TestForm: TTestForm\n  Width = 3\n
// object Memo: TMemo\n  end\nend\n"; more adds further children of the form after Memo.
std::string TestLayout(const std::string& formLines, const std::string& memoLines, const std::string& more = "") {
    return "object TestForm: TTestForm\n" + formLines +
           "  object Memo: TMemo\n" + memoLines + "  end\n" + more + "end\n";
}

TEST(LayoutReader, ReadsAGoodLayoutAndBindsByName) {
    TTestForm form;
    // "buttonclick" still binds ButtonClick, so method names are matched without regard to case.
    ReadInto(form, TestLayout("  Width = 300\n  ClientHeight = 200\n",
                              "    Lines.Strings = ( 'one' 'two' )\n    OnKeyDown = MemoKeyDown\n",
                              "  object Button: TButton\n    OnClick = buttonclick\n  end\n"));
    ASSERT_NE(form.Memo, nullptr);
    ASSERT_NE(form.Button, nullptr);
    // Lines.Text joins the lines with '\n' and adds none after the last.
    EXPECT_EQ(form.Memo->Lines.Text(), "one\ntwo");
    // The loading state ends once reading is finished.
    EXPECT_FALSE(form.Memo->Loading());
    form.Button->Click();
    EXPECT_EQ(form.clicks, 1);
    // The stored Width of 300 ends up as a client width of 300.
    EXPECT_EQ(form.ClientWidth(), 300);
    EXPECT_EQ(form.ClientHeight(), 200);
}

struct BadLayout {
    const char* what;
    std::string layout;
    const char* message;  // a part of the error's text
};

void PrintTo(const BadLayout& c, std::ostream* out) { *out << c.what; }

class LayoutReaderErrors : public ::testing::TestWithParam<BadLayout> {};

TEST_P(LayoutReaderErrors, RaiseEReadErrorNamingWhatIsWrong) {
    TTestForm form;
    try {
        ReadInto(form, GetParam().layout);
        FAIL() << "no error";
    } catch (const EReadError& e) {
        // Only a fragment of the message must occur, so its surrounding wording may change.
        EXPECT_NE(e.Message().find(GetParam().message), std::string::npos) << e.Message();
    }
    // Whatever was made before the error still belongs to the form and goes with it.
    for (std::int32_t i = 0; i < form.ComponentCount(); ++i) EXPECT_FALSE(form.Components(i)->Loading());
}

// Each case breaks one rule of the reader; the last names a class other than the one being read
// into.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutReaderErrors,
    ::testing::Values(
        BadLayout{"unknown property", TestLayout("", "    Colour = 3\n"), "Memo.Colour: no such property"},
        BadLayout{"integer for a string", TestLayout("  Caption = 3\n", ""), "TestForm.Caption: expected a string"},
        BadLayout{"string for an integer", TestLayout("  Width = '3'\n", ""), "Width: expected an integer"},
        BadLayout{"integer beyond 32 bits", TestLayout("  Width = 4294967296\n", ""), "does not fit in 32 bits"},
        BadLayout{"unknown method", TestLayout("", "    OnChange = Missing\n"), "no method named Missing"},
        BadLayout{"method of another kind", TestLayout("", "    OnChange = MemoKeyDown\n"),
                  "method MemoKeyDown does not fit the event"},
        BadLayout{"unknown enumeration value", TestLayout("", "    ScrollBars = ssSideways\n"), "unknown value ssSideways"},
        BadLayout{"unknown class", TestLayout("", "", "  object Grid: TStringGrid\n  end\n"), "Class TStringGrid not found"},
        BadLayout{"field of another class", TestLayout("", "", "  object Button: TMemo\n  end\n"),
                  "field Button of TTestForm cannot hold"},
        BadLayout{"two components of one name", TestLayout("", "", "  object memo: TMemo\n  end\n"),
                  "a component named memo already exists"},
        BadLayout{"reference to nothing", TestLayout("  Menu = Nowhere\n", ""), "Menu: no component named Nowhere"},
        BadLayout{"reference to a wrong kind", TestLayout("  Menu = Memo\n", ""), "Memo is not a main menu"},
        BadLayout{"menu item outside a menu",
                  TestLayout("", "", "  object Item: TMenuItem\n  end\n"), "a menu item can only be put into a menu"},
        BadLayout{"control inside a menu",
                  TestLayout("", "", "  object Menu1: TMainMenu\n    object B2: TButton\n    end\n  end\n"),
                  "a control can only be put into a control"},
        BadLayout{"status bar with panels",
                  TestLayout("", "", "  object Bar: TStatusBar\n    SimplePanel = False\n  end\n"),
                  "single text only"},
        BadLayout{"layout of another class", "object TestForm: TOtherForm\nend\n", "not TTestForm"}),
    [](const ::testing::TestParamInfo<BadLayout>& info) {
        // The test name keeps only letters and digits of what, e.g. "unknown property" becomes
        // "unknownproperty", since test names allow no spaces.
        std::string name;
        for (const char* c = info.param.what; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
        return name;
    });

// The widget that Tab moves the focus to from widget.
QWidget* NextByTab(QWidget* widget) {
    // Follows Qt's circular focus chain, skipping widgets that take no focus and widgets inside
    // widget itself, and stops if it comes back around to widget.
    QWidget* next = widget->nextInFocusChain();
    while (next != widget && (next->focusPolicy() == Qt::NoFocus || widget->isAncestorOf(next)))
        next = next->nextInFocusChain();
    return next;
}

TEST(LayoutReader, TabOrderDecidesWhereTabMovesTheFocus) {
    TTestForm form;
    ReadInto(form, "object TestForm: TTestForm\n"
                   "  object Memo: TMemo\n    TabOrder = 0\n  end\n"
                   "  object Third: TMemo\n    TabOrder = 2\n  end\n"
                   "  object Second: TMemo\n    TabOrder = 1\n  end\n"
                   "end\n");
    // Showing creates the native widgets; before this NativeWidget has nothing to return.
    form.Show();
    QWidget* first = NativeWidget(*form.Memo);
    // The memos are made in the order Memo, Third, Second, while TabOrder gives 0, 1, 2.
    QWidget* second = NativeWidget(*dynamic_cast<TControl*>(form.FindComponent("Second")));
    QWidget* third = NativeWidget(*dynamic_cast<TControl*>(form.FindComponent("Third")));
    ASSERT_TRUE(first && second && third);
    // Not the order in which they were made.
    EXPECT_EQ(NextByTab(first), second);
    EXPECT_EQ(NextByTab(second), third);
    EXPECT_EQ(NextByTab(third), first);
}

// The same form class both fails and succeeds, depending only on RequireDerivedFormResource.
TEST(CreateForm, WithoutALayoutFailsNamingTheClassWhenALayoutIsRequired) {
    TBareForm* bare = nullptr;
    RequireDerivedFormResource = true;
    try {
        Application->CreateForm(bare);
        FAIL() << "no error";
    } catch (const EResNotFound& e) {
        EXPECT_NE(e.Message().find("TBareForm"), std::string::npos) << e.Message();
    }
    // On failure the variable stays null and Application owns no component.
    EXPECT_EQ(bare, nullptr);
    EXPECT_EQ(Application->ComponentCount(), 0);

    RequireDerivedFormResource = false;
    // Without the requirement the form is made empty and becomes the main form.
    Application->CreateForm(bare);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->ComponentCount(), 0);
    EXPECT_EQ(Application->MainForm(), bare);
    delete bare;
    // Deleting the main form clears Application->MainForm().
    EXPECT_EQ(Application->MainForm(), nullptr);
}

TEST(CreateForm, AFaultyLayoutEmptiesTheVariableAndLeavesTheMainWindowAlone) {
    // The layout is registered the way the build registers compiled ones.
    static const std::string stream = WriteComponentStream(ParseLayoutText(TestLayout("", "    Colour = 1\n")));
    RegisterResource("TTESTFORM", stream);
    // Starts as a non-null value so the test can see CreateForm set the variable to nullptr when
    // reading fails.
    TTestForm* test = reinterpret_cast<TTestForm*>(1);
    EXPECT_THROW(Application->CreateForm(test), EReadError);
    EXPECT_EQ(test, nullptr);
    // The failed window is never made main and is not left among the Application's components.
    EXPECT_EQ(Application->MainForm(), nullptr);
    EXPECT_EQ(Application->ComponentCount(), 0);
}

}  // namespace
