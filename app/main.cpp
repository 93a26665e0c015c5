// Staffwright: turns note lines copied from a music program into a MusicXML score, shown in
// the window, and a Standard MIDI File on the Desktop.

#include <iostream>

#include "app/unitstaffwright.h"
#include "platform/application.h"
#include "platform/qt/qt_widgetset.h"

int main(int argc, char* argv[]) {
    QtWidgetSet widgetSet(argc, argv);
    try {
        RequireDerivedFormResource = true;
        Application->Initialize();
        Application->CreateForm(FormStaffwright);
        Application->Run();
    } catch (const std::exception& error) {
        std::cerr << "staffwright: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
