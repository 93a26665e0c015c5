#pragma once
// The main window: the notes text area, the score text area, the one button, the File menu
// and the status bar, all made from the stored layout unitstaffwright.layout.

#include <cstdint>
#include <string>

#include "platform/forms.h"

class TFormStaffwright : public TForm {
public:
    using TForm::TForm;

    // Component fields, set by name while the stored layout is read.
    TButton* ButtonPaste = nullptr;
    TMainMenu* MainMenu1 = nullptr;
    TMemo* MemoMusicXml = nullptr;
    TMemo* MemoStaffwright = nullptr;
    TMenuItem* MenuItemSave = nullptr;
    TMenuItem* MenuItemExit = nullptr;
    TMenuItem* MenuItemFIle = nullptr;
    TStatusBar* StatusBar = nullptr;

    // Event handlers, bound by name from the stored layout.
    void ButtonPasteClick(TObject* Sender);
    void MemoStaffwrightChange(TObject* Sender);
    void MenuItemSaveClick(TObject* Sender);
    void OnCreate(TObject* Sender);
    void OnDragDrop(TObject* Sender, TObject* Source, std::int32_t X, std::int32_t Y);
    void OnDragOver(TObject* Sender, TObject* Source, std::int32_t X, std::int32_t Y, TDragState State,
                    bool& Accept);
    void OnKeyDown(TObject* Sender, std::uint16_t& Key, TShiftState Shift);
    void OnKeyPress(TObject* Sender, char& Key);
    void OnMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
    void OnResize(TObject* Sender);

    // Shows a message in the status bar; the MIDI writer reports through it.
    void StaffwrightError(std::string Msg);
    // Converts the pasted notes into the score and the MIDI file.
    void GarageConvert();

    // The names the stored layout may use: the fields and handlers above.
    static const TFormClassInfo& ClassInfo();
};

// The one window, made by Application.CreateForm at start-up.
extern TFormStaffwright* FormStaffwright;
