// The taskbar button's progress through the shell's ITaskbarList3 (COM).
#include "ui/desktop/taskbar_progress.h"

#include <memory>

#include <windows.h>

#include <shobjidl.h>

namespace morvesk::desktop {
namespace {

TBPFLAG flag_for(TaskbarState state)
{
    switch (state) {
    case TaskbarState::running: return TBPF_NORMAL;
    case TaskbarState::paused: return TBPF_PAUSED;
    case TaskbarState::failed: return TBPF_ERROR;
    case TaskbarState::idle: break;
    }
    return TBPF_NOPROGRESS;
}

// One more use of the thread's COM apartment for as long as it lives; Qt has set the UI
// thread's up already.
class ComApartment {
public:
    ComApartment() : ready_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComApartment()
    {
        if (ready_) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool ready_;
};

struct ComRelease {
    void operator()(IUnknown* object) const { object->Release(); }
};

class TaskbarList final : public TaskbarProgress {
public:
    explicit TaskbarList(HWND window) : window_(window)
    {
        ITaskbarList3* made = nullptr;
        if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                       reinterpret_cast<void**>(&made)))) {
            std::unique_ptr<ITaskbarList3, ComRelease> list(made);
            if (SUCCEEDED(list->HrInit())) list_ = std::move(list);
        }
    }
    ~TaskbarList() override
    {
        if (list_) list_->SetProgressState(window_, TBPF_NOPROGRESS);
    }
    TaskbarList(const TaskbarList&) = delete;
    TaskbarList& operator=(const TaskbarList&) = delete;

    void show(TaskbarState state, double ratio) override
    {
        if (!list_) return;
        // A value turns the state back to normal: it goes first.
        if (state != TaskbarState::idle) {
            const double clamped = ratio < 0 ? 0 : (ratio > 1 ? 1 : ratio);
            list_->SetProgressValue(window_, static_cast<ULONGLONG>(clamped * STEPS), STEPS);
        }
        list_->SetProgressState(window_, flag_for(state));
    }

private:
    static constexpr ULONGLONG STEPS = 1000;
    HWND window_;
    ComApartment apartment_;  // outlives the list: members go in reverse order
    std::unique_ptr<ITaskbarList3, ComRelease> list_;
};

}  // namespace

std::unique_ptr<TaskbarProgress> make_taskbar_progress(WId window)
{
    return std::make_unique<TaskbarList>(reinterpret_cast<HWND>(window));
}

}  // namespace morvesk::desktop
