/*
 * The main window's handlers. OnCreate empties both text areas and hides the score area. The paste
 * button clears both areas, shows them, pastes the clipboard into the notes area and passes both
 * areas and the status bar to the shared GarageConvert, which reports messages back through
 * StaffwrightError into the status bar. A mouse press hides both areas, and so does the Delete
 * key. OnResize places the score area and the button by the button's height.
 */
#include "app/unitstaffwright.h"

#include "convert/conversion.h"
#include "platform/checked.h"

TFormStaffwright* FormStaffwright = nullptr;

const TFormClassInfo& TFormStaffwright::ClassInfo() {
    using T = TFormStaffwright;
    // Built once, on the first call. Each string must match the name the stored layout uses,
    // spelled exactly as given, including "MenuItemFIle".
    static const TFormClassInfo info = TFormClassInfo("TFormStaffwright")
        .Published("ButtonPaste", &T::ButtonPaste)
        .Published("MainMenu1", &T::MainMenu1)
        .Published("MemoMusicXml", &T::MemoMusicXml)
        .Published("MemoStaffwright", &T::MemoStaffwright)
        .Published("MenuItemSave", &T::MenuItemSave)
        .Published("MenuItemExit", &T::MenuItemExit)
        .Published("MenuItemFIle", &T::MenuItemFIle)
        .Published("StatusBar", &T::StatusBar)
        .Published("ButtonPasteClick", &T::ButtonPasteClick)
        .Published("MemoStaffwrightChange", &T::MemoStaffwrightChange)
        .Published("MenuItemSaveClick", &T::MenuItemSaveClick)
        .Published("OnCreate", &T::OnCreate)
        .Published("OnDragDrop", &T::OnDragDrop)
        .Published("OnDragOver", &T::OnDragOver)
        .Published("OnKeyDown", &T::OnKeyDown)
        .Published("OnKeyPress", &T::OnKeyPress)
        .Published("OnMouseDown", &T::OnMouseDown)
        .Published("OnResize", &T::OnResize);
    return info;
}

void TFormStaffwright::OnCreate(TObject*) {
    // The stored lines are only the designer's placeholders: the window opens with neither
    // text area showing anything.
    MemoMusicXml->Clear();
    MemoStaffwright->Clear();
    MemoMusicXml->SetVisible(false);
}

void TFormStaffwright::ButtonPasteClick(TObject*) {
    MemoMusicXml->Clear();
    MemoStaffwright->Clear();
    // Shown before the paste, so that its native control exists when the text arrives.
    MemoStaffwright->SetVisible(true);
    MemoMusicXml->SetVisible(true);
    // The paste must come before the conversion, which reads the notes from this area.
    MemoStaffwright->PasteFromClipboard();
    GarageConvert();
}

void TFormStaffwright::OnKeyDown(TObject*, std::uint16_t& Key, TShiftState) {
    // Twice over: each text area that can take a paste gets the clipboard's text twice.
    for (int round = 0; round < 2; ++round) {
        MemoMusicXml->SetVisible(true);
        MemoMusicXml->PasteFromClipboard();
        MemoStaffwright->PasteFromClipboard();
    }
    if (Key == VK_DELETE) {
        MemoStaffwright->SetVisible(false);
        MemoMusicXml->SetVisible(false);
    }
}

void TFormStaffwright::OnMouseDown(TObject*, TMouseButton, TShiftState, std::int32_t, std::int32_t) {
    MemoStaffwright->SetVisible(false);
    MemoMusicXml->SetVisible(false);
}

void TFormStaffwright::OnResize(TObject*) {
    const std::int32_t buttonHeight = ButtonPaste->Height();
    MemoStaffwright->SetVisible(false);
    MemoMusicXml->SetLeft(1);
    // The score area keeps a one-pixel margin on each side. With a client width of 600 it is 598
    // wide.
    MemoMusicXml->SetWidth(CheckedSub(ClientWidth(), 2));
    MemoMusicXml->SetTop(1);
    // With a button height of 25 and a client height of 400, the score area is 400 - 100 = 300
    // high.
    MemoMusicXml->SetHeight(CheckedSub(ClientHeight(), CheckedMul(4, buttonHeight)));
    // With those numbers the button's top is 400 - 125 / 2 = 400 - 62 = 338, using integer
    // division.
    ButtonPaste->SetTop(CheckedSub(ClientHeight(), CheckedDiv(CheckedMul(5, buttonHeight), 2)));
    ButtonPaste->SetLeft(buttonHeight);
    // The button sits one button height in from the left. With a width of 600 it is 600 - 50 - 2 =
    // 548 wide.
    ButtonPaste->SetWidth(CheckedSub(CheckedSub(ClientWidth(), CheckedMul(2, buttonHeight)), 2));
}

void TFormStaffwright::OnDragDrop(TObject*, TObject*, std::int32_t, std::int32_t) { MemoStaffwright->Clear(); }

void TFormStaffwright::OnDragOver(TObject*, TObject*, std::int32_t, std::int32_t, TDragState, bool&) {
    MemoStaffwright->Clear();
}

void TFormStaffwright::OnKeyPress(TObject*, char&) {}

void TFormStaffwright::MemoStaffwrightChange(TObject*) {}

void TFormStaffwright::MenuItemSaveClick(TObject*) {}

void TFormStaffwright::StaffwrightError(std::string Msg) { StatusBar->SetSimpleText(Msg); }

// The :: reaches the free function of the same name, not this member. The lambda routes its
// messages into the status bar.
void TFormStaffwright::GarageConvert() {
    ::GarageConvert({*MemoMusicXml, *MemoStaffwright, *StatusBar,
                     [this](const std::string& message) { StaffwrightError(message); }});
}
