// A writer at the other end of a FIFO, as a program exporting into a pipe
// would be: it hands its text over in pieces, on a thread of its own.
#pragma once

#include <cstddef>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// Opens the FIFO at `path` for writing (which waits for a reader), writes
// each of `pieces` with one write and closes it. It gives up quietly when the
// FIFO cannot be opened or written. join() waits for it to end, as does the
// destructor.
class FifoWriter {
  public:
    FifoWriter(std::string path, std::vector<std::string> pieces);
    ~FifoWriter();
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;
    void join();

  private:
    std::thread thread_;
};

// `text` cut into pieces of `piece_bytes` (the last one shorter; none for an
// empty text).
std::vector<std::string> pieces_of(const std::string& text, std::size_t piece_bytes);

}  // namespace testing_support
