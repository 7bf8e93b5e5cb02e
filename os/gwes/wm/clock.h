// The platform's time behind one interface: the host's monotonic clock, or
// the tests' virtual clock, which moves only when the loop would wait. One is
// chosen before the loop first runs; the loop never asks which it has.
#pragma once

#include <poll.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace os {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds, from 1000 at the clock's start.
  virtual std::uint64_t now() = 0;
  // Sleep(): lets ms pass.
  virtual void sleep(std::uint64_t ms) = 0;
  // A scripted pause of ms from now: the time until which input is held
  // back. The virtual clock lets the pause pass at once.
  virtual std::uint64_t pauseEnd(std::uint64_t ms) = 0;

  // Ready: a descriptor of fds is readable. Time: until came (or the wait
  // failed). Idle: nothing can end the wait; only the scripted user acts.
  enum class Woke { Ready, Time, Idle };
  // Waits for fds or until (UINT64_MAX: no limit); input says fds[0] is the
  // display's input. The host clock blocks. The virtual clock blocks only
  // for the display's input without a limit; else it moves to until at once
  // when nothing is readable, and reports Idle when there is no until.
  virtual Woke wait(std::vector<pollfd>& fds, bool input, std::uint64_t until) = 0;
};

// The clock in use: the host's unless the tests chose theirs.
Clock& platformClock();
// Replaces the clock; the tests call it before anything waits.
void setPlatformClock(std::unique_ptr<Clock> clock);

}  // namespace os
