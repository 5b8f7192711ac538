#include "ui/desktop/stay_awake.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace morvesk::desktop {

std::string cannot_stay_awake_line(const std::string& reason)
{
    return "Aviso: no se pudo evitar que el equipo se suspenda durante la generación; si la ejecución es larga, "
           "desactiva la suspensión automática. (" + reason + ")";
}

// Shared by the owner, the thread that holds the block and the one that times the answer:
// whichever ends last frees it.
struct AwakeRequest {
    std::mutex mutex;
    std::condition_variable changed;
    LogSink log;         // called under the mutex, never after the owner is gone
    bool answered = false;
    bool held = false;
    bool said = false;        // the one line is out: a late grant is let go at once
    bool owner_gone = false;
    bool let_go = false;      // the holder has dropped its block

    void say(const std::string& reason)
    {
        said = true;
        write_line(log, cannot_stay_awake_line(reason));
    }
};

namespace {

std::mutex registry_mutex;
std::vector<std::weak_ptr<AwakeRequest>> registry;  // under registry_mutex

void remember(const std::shared_ptr<AwakeRequest>& request)
{
    std::lock_guard lock(registry_mutex);
    std::erase_if(registry, [](const std::weak_ptr<AwakeRequest>& kept) { return kept.expired(); });
    registry.push_back(request);
}

// Tells the holder to let go and waits until it has, up to `until`: also while it is still
// asking, since a process that ends under a call in flight takes Qt's bus apart under it.
void end_request(AwakeRequest& request, std::chrono::steady_clock::time_point until)
{
    std::unique_lock lock(request.mutex);
    request.owner_gone = true;
    request.changed.notify_all();
    request.changed.wait_until(lock, until, [&] { return request.let_go; });
}

void hold(const std::shared_ptr<AwakeRequest>& request, const std::string& reason)
{
    Result<std::unique_ptr<SleepBlock>> block = block_sleep(reason);
    {
        std::unique_lock lock(request->mutex);
        request->answered = true;
        request->changed.notify_all();
        if (!block) {
            if (!request->said && !request->owner_gone) request->say(block.error());
        } else if (!request->said && !request->owner_gone) {
            request->held = true;
            request->changed.wait(lock, [&] { return request->owner_gone; });
        }
    }
    // Dropped here, on the thread that asked for it, outside the lock: letting go may be a
    // call to the desktop as well.
    if (block) block->reset();
    std::lock_guard lock(request->mutex);
    request->held = false;
    request->let_go = true;
    request->changed.notify_all();
}

void time_the_answer(const std::shared_ptr<AwakeRequest>& request)
{
    std::unique_lock lock(request->mutex);
    const bool in_time = request->changed.wait_for(
        lock, ANSWER_WAIT, [&] { return request->answered || request->owner_gone; });
    if (!in_time) request->say("el escritorio no respondió a tiempo");
}

}  // namespace

StayAwake::StayAwake(LogSink log) : request_(std::make_shared<AwakeRequest>())
{
    request_->log = std::move(log);
    remember(request_);
    // Neither thread is waited for: one of them may never come back from the desktop.
    std::thread(hold, request_, std::string("Generando canciones")).detach();
    std::thread(time_the_answer, request_).detach();
}

StayAwake::~StayAwake()
{
    end_request(*request_, std::chrono::steady_clock::now() + RELEASE_WAIT);
}

bool StayAwake::held_within(std::chrono::milliseconds wait) const
{
    std::unique_lock lock(request_->mutex);
    return request_->changed.wait_for(lock, wait, [&] { return request_->held; });
}

void let_go_of_every_block()
{
    std::vector<std::shared_ptr<AwakeRequest>> live;
    {
        std::lock_guard lock(registry_mutex);
        for (const auto& kept : registry) {
            if (auto request = kept.lock()) live.push_back(std::move(request));
        }
    }
    const auto until = std::chrono::steady_clock::now() + RELEASE_WAIT;
    for (const auto& request : live) end_request(*request, until);
}

}  // namespace morvesk::desktop
