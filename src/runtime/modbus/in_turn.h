#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace qph::modbus {

// Jobs done one after the other, in the order they were posted, on a thread of their own: the
// writers of answers use it so that whoever posts (the user-interface thread) never waits.
template <class Job> class InTurn {
public:
    explicit InTurn(std::function<void(Job &)> work) : work_(std::move(work)), thread_([this] { run(); }) {}
    // Lets the job in hand end, and drops what still waits: stop first to be told of it.
    ~InTurn()
    {
        stop();
        thread_.join();
    }
    InTurn(const InTurn &) = delete;
    InTurn &operator=(const InTurn &) = delete;

    // Queues the job and gives true; once stopping, leaves it to the caller and gives false.
    bool post(Job &job)
    {
        std::lock_guard lock(mutex_);
        if (stop_)
            return false;
        queue_.push_back(std::move(job));
        wake_.notify_all();
        return true;
    }
    // Takes no job any more; gives those that were still waiting their turn.
    std::deque<Job> stop()
    {
        std::deque<Job> left;
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            left.swap(queue_);
        }
        wake_.notify_all();
        return left;
    }

private:
    void run()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
                if (stop_)
                    return;
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            work_(job);
        }
    }

    std::function<void(Job &)> work_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    bool stop_ = false;
    std::thread thread_; // last: starts once everything above exists
};

} // namespace qph::modbus
