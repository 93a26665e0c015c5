// Runs the real window (offscreen) in a process of its own whose memory runs out, for the
// tests of the error report when an allocation fails.
//
//   window_once <megabytes> <large paste file> <small paste file>
//
// Shows the window with HOME as it is and clicks the paste button with the small paste on
// the clipboard, then gives the rest of the program only the given megabytes more, clicks
// with the large paste and then with the small one again, and prints what the user would
// see. With 0 megabytes the memory is used up before the first click, down to the last
// small block, and what used it up is given back only once the first error report is up:
// the report has nothing but its own reserve to be shown on. Prints:
//   limit <how the memory is limited>
//   report <text>          one per standard error report, each answered Continue
//   status <text>          after each click
//   terminated             when the program was ended
//
// The limit is the address space (RLIMIT_AS). Under AddressSanitizer, which reserves far
// more address space than it uses, it is a budget of the bytes that operator new hands
// out and has not had back: past it, operator new throws std::bad_alloc.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "app/unitstaffwright.h"
#include "platform/application.h"
#include "platform/clipboard.h"
#include "platform/qt/qt_widgetset.h"
#include "tests/support/test_support.h"

#if defined(__SANITIZE_ADDRESS__)
#define WINDOW_ONCE_BUDGET 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WINDOW_ONCE_BUDGET 1
#endif
#endif

namespace {

#ifdef WINDOW_ONCE_BUDGET

std::atomic<bool> budgetArmed{false};
// Bytes handed out less bytes given back since the budget was armed; what was held before
// and is given back counts as room made.
std::atomic<long long> budgetUsed{0};
long long budgetLimit = 0;

void* Allocate(std::size_t size) {
    if (budgetArmed.load(std::memory_order_relaxed)) {
        if (budgetUsed.load(std::memory_order_relaxed) + static_cast<long long>(size) > budgetLimit)
            throw std::bad_alloc();
    }
    void* block = std::malloc(size == 0 ? 1 : size);
    if (!block) throw std::bad_alloc();
    if (budgetArmed.load(std::memory_order_relaxed))
        budgetUsed.fetch_add(static_cast<long long>(::malloc_usable_size(block)), std::memory_order_relaxed);
    return block;
}

void Free(void* block) noexcept {
    if (!block) return;
    if (budgetArmed.load(std::memory_order_relaxed))
        budgetUsed.fetch_sub(static_cast<long long>(::malloc_usable_size(block)), std::memory_order_relaxed);
    std::free(block);
}

const char* LimitMemory(long long megabytes) {
    budgetLimit = megabytes << 20;
    budgetUsed = 0;
    budgetArmed = true;
    return "operator new budget";
}

// With a budget of nothing, all is used up already; giving it back is lifting the budget.
void GiveBackWhatUsedItUp() { budgetLimit = 1LL << 40; }

#else

// The address space in use now, from the kernel's account of this process.
long long AddressSpaceInUse() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0) return std::atoll(line.c_str() + 7) * 1024;
    std::fprintf(stderr, "window_once: no VmSize\n");
    std::exit(2);
}

std::vector<void*> ballast;

// Takes blocks, large ones first, until not even a small one is left.
void UseUpMemory() {
    for (const std::size_t size : {std::size_t{1} << 20, std::size_t{1} << 16, std::size_t{1} << 12, std::size_t{256},
                                   std::size_t{32}})
        while (ballast.size() < ballast.capacity())
            if (void* block = std::malloc(size))
                ballast.push_back(block);
            else
                break;
}

void GiveBackWhatUsedItUp() {
    for (void* block : ballast) std::free(block);
    ballast.clear();
}

const char* LimitMemory(long long megabytes) {
    const bool useUp = megabytes == 0;
    if (useUp) {
        ballast.reserve(std::size_t{1} << 20);
        megabytes = 64;
    }
    const auto limit = static_cast<rlim_t>(AddressSpaceInUse() + (megabytes << 20));
    const rlimit value{limit, limit};
    if (::setrlimit(RLIMIT_AS, &value) != 0) {
        std::perror("window_once: setrlimit");
        std::exit(2);
    }
    if (useUp) UseUpMemory();
    return "address space";
}

#endif

// Answers every standard error report with Continue as soon as it is up, and keeps its text.
void AnswerEveryReport(std::vector<std::string>& reports) {
    auto* timer = new QTimer(QApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [&reports] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        GiveBackWhatUsedItUp();
        reports.push_back(box->text().toStdString());
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QString::fromUtf8(ErrorReportGoOn)) button->click();
    });
    timer->start(5);
}

std::string Click() {
    qobject_cast<QPushButton*>(NativeWidget(*FormStaffwright->ButtonPaste))->click();
    Application->ProcessMessages();
    return FormStaffwright->StatusBar->SimpleText();
}

}  // namespace

#ifdef WINDOW_ONCE_BUDGET
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept { return operator new(size, nothrow); }
void operator delete(void* block) noexcept { Free(block); }
void operator delete[](void* block) noexcept { Free(block); }
void operator delete(void* block, std::size_t) noexcept { Free(block); }
void operator delete[](void* block, std::size_t) noexcept { Free(block); }
#endif

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: window_once <megabytes> <large paste file> <small paste file>\n");
        return 2;
    }
    const long long megabytes = std::atoll(argv[1]);
    const std::string largePaste = ReadFileBytes(argv[2]);
    const std::string smallPaste = ReadFileBytes(argv[3]);

    int qtArgc = 1;
    char name[] = "window_once";
    char* qtArgv[] = {name, nullptr};
    QtWidgetSet widgetSet(qtArgc, qtArgv);
    RequireDerivedFormResource = true;
    Application->CreateForm(FormStaffwright);
    FormStaffwright->Show();
    Application->ProcessMessages();
    std::vector<std::string> reports;
    reports.reserve(16);
    AnswerEveryReport(reports);

    // A first conversion while there is memory: both text areas have their native widgets,
    // and the next click only fills them.
    Clipboard().SetAsText(smallPaste);
    std::string out = "status " + Click() + "\nlimit ";
    out.reserve(4096);
    Clipboard().SetAsText(largePaste);
    out += LimitMemory(megabytes);
    out += "\nstatus " + Click() + "\n";
    Clipboard().SetAsText(smallPaste);
    out += "status " + Click() + "\n";
    for (const std::string& report : reports) out += "report " + report + "\n";
    if (Application->Terminated()) out += "terminated\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    // Straight out: the limit stays, and tearing down is not what is tested.
    std::_Exit(0);
}
