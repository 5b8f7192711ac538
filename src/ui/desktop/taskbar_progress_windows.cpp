// The taskbar button's progress through the shell's ITaskbarList3 (COM).
#include "ui/desktop/taskbar_progress.h"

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

class TaskbarList final : public TaskbarProgress {
public:
    explicit TaskbarList(HWND window) : window_(window)
    {
        // Qt has set up the UI thread's apartment already; this only counts one more use.
        com_ready_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        ITaskbarList3* list = nullptr;
        if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                       reinterpret_cast<void**>(&list)))) {
            if (SUCCEEDED(list->HrInit())) {
                list_ = list;
            } else {
                list->Release();
            }
        }
    }
    ~TaskbarList() override
    {
        if (list_) {
            list_->SetProgressState(window_, TBPF_NOPROGRESS);
            list_->Release();
        }
        if (com_ready_) CoUninitialize();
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
    ITaskbarList3* list_ = nullptr;
    bool com_ready_ = false;
};

}  // namespace

std::unique_ptr<TaskbarProgress> make_taskbar_progress(WId window)
{
    return std::make_unique<TaskbarList>(reinterpret_cast<HWND>(window));
}

}  // namespace morvesk::desktop
