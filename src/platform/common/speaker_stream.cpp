// The speaker's state changes, handed from the game to the audio callback.
#include "platform/common/speaker_stream.h"

#include <algorithm>

bool speaker_stream::set_state(bool gate, uint16_t divisor, double now) {
    if (gate == gate_ && divisor == divisor_) return false;
    gate_ = gate;
    divisor_ = divisor;
    // The state is kept even with no listener, because start() hands it to the next one.
    if (!synth_) return true;
    std::lock_guard<std::mutex> lock(mutex_);
    // Dropping the oldest 8192 at once, not one for each new change, keeps the costly move of the
    // rest rare.
    if (changes_.size() >= MAX_CHANGES)
        changes_.erase(changes_.begin(), changes_.begin() + MAX_CHANGES / 2);
    changes_.push_back({now, gate, divisor});
    return true;
}

void speaker_stream::start(int rate, double now) {
    rate_ = rate;
    synth_ = std::make_unique<tone_synth>(rate);
    window_end_ = 0;
    batch_.reserve(4096);
    std::lock_guard<std::mutex> lock(mutex_);
    changes_.clear();
    changes_.reserve(4096);
    // The state held now is queued as the first event, so a tone already on reaches the new synth
    // without waiting for a change.
    changes_.push_back({now, gate_, divisor_});
}

void speaker_stream::stop() {
    synth_.reset();
    std::lock_guard<std::mutex> lock(mutex_);
    changes_.clear();
}

bool speaker_stream::pending() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !changes_.empty();
}

void speaker_stream::render(float *out, int n, double now) {
    if (!synth_) {
        std::fill(out, out + n, 0.0f);
        return;
    }
    batch_.clear();
    {
        // The lock covers only the taking; the synthesis below runs without it and does not hold
        // up the game's side. A change at exactly now stays for the next block.
        std::lock_guard<std::mutex> lock(mutex_);
        size_t k = 0;
        while (k < changes_.size() && changes_[k].time < now) k++;
        batch_.assign(changes_.begin(), changes_.begin() + static_cast<long>(k));
        changes_.erase(changes_.begin(), changes_.begin() + static_cast<long>(k));
    }
    // Normally a window starts where the last one ended, so no change falls between two blocks.
    if (window_end_ == 0 || now - window_end_ > 0.25 || now <= window_end_)
        window_end_ = now - static_cast<double>(n) / rate_;
    synth_->render(out, n, window_end_, now, batch_.data(), static_cast<int>(batch_.size()));
    window_end_ = now;
}
