#pragma once
// Reading back the files the code under test wrote.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace veltro::fakes {

// The whole file; empty when it cannot be read.
inline std::string file_contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
  const std::string contents = file_contents(path);
  return {contents.begin(), contents.end()};
}

// The 16-bit samples of a WAV file the recorder wrote (after its 44-byte header); none for a shorter file.
inline std::vector<std::int16_t> wav_file_samples(const std::filesystem::path& path) {
  const std::string bytes = file_contents(path);
  std::vector<std::int16_t> samples(bytes.size() < 44 ? 0 : (bytes.size() - 44) / 2);
  std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
  return samples;
}

}  // namespace veltro::fakes
