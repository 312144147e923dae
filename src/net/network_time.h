#pragma once

namespace zoo::net {

/// Exponential moving average over the last `window` samples (alpha = 2 / (window + 1)).
class ExponentialMovingAverage {
  public:
    explicit ExponentialMovingAverage(int window) : alpha_(2.0 / (window + 1)) {}

    void Add(double sample) {
        if (!initialized_) {
            value_ = sample;
            initialized_ = true;
        } else {
            value_ += alpha_ * (sample - value_);
        }
    }
    double value() const { return value_; }
    bool initialized() const { return initialized_; }
    void Reset() {
        value_ = 0;
        initialized_ = false;
    }

  private:
    double alpha_;
    double value_ = 0;
    bool initialized_ = false;
};

/// Round-trip time of the process's client connection, in seconds (0 until measured).
struct NetworkTime {
    static double rtt();
    /// Samples in the moving average of every round-trip measurement.
    static constexpr int kPingWindow = 6;
};

}  // namespace zoo::net
