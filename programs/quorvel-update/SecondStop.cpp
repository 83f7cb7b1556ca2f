#include <algorithm>
#include <atomic>
#include <cstring>

#include "programs/quorvel-update/Console.h"

namespace {

// Two copies: the run writes the one the handler does not take, then hands
// it over, so that a handler that comes in between finds a whole line.
constexpr size_t kLineBytes = 2048;
char lines[2][kLineBytes];
size_t lengths[2];
std::atomic<int> current{0};
std::atomic<bool> committing{false};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "a signal handler reads them");

}  // namespace

bool KeptCommitting()
{
    return committing.load();
}

void KeepSecondStop(bool now, const std::string& line)
{
    committing.store(now);
    const int next = 1 - current.load(std::memory_order_relaxed);
    lengths[next] = std::min(line.size(), kLineBytes);
    std::memcpy(lines[next], line.data(), lengths[next]);
    current.store(next, std::memory_order_release);
}

std::string_view KeptEndLine()
{
    const int kept = current.load(std::memory_order_acquire);
    return std::string_view(lines[kept], lengths[kept]);
}
