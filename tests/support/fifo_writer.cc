#include "fifo_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace testing_support {

FifoWriter::FifoWriter(std::string path, std::vector<std::string> pieces)
    : thread_([path = std::move(path), pieces = std::move(pieces)] {
          const int fd = ::open(path.c_str(), O_WRONLY);
          if (fd < 0) return;
          for (const std::string& piece : pieces) {
              if (::write(fd, piece.data(), piece.size()) < 0) break;
          }
          ::close(fd);
      }) {}

FifoWriter::~FifoWriter() { join(); }

void FifoWriter::join() {
    if (thread_.joinable()) thread_.join();
}

std::vector<std::string> pieces_of(const std::string& text, std::size_t piece_bytes) {
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < text.size(); at += piece_bytes) {
        pieces.push_back(text.substr(at, std::min(piece_bytes, text.size() - at)));
    }
    return pieces;
}

}  // namespace testing_support
