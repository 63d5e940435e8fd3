// screenshot.exe OUT.png [DELAY_MS]: waits DELAY_MS (default 0), then writes
// the primary screen as a PNG file (8-bit RGB). Run it in the same Wine
// session (prefix and display) as the host to see what a person would.
//
// The PNG is written without a compression library: its zlib stream holds
// stored (uncompressed) deflate blocks, which every PNG reader accepts.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Computes the CRC-32 that PNG chunks use, from a table built on the first call. The value is
// inverted on entry and exit, so passing an earlier result as |crc| continues the sum over another
// buffer.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
  static uint32_t table[256];
  static bool ready = false;
  if (!ready) {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k)
        c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    ready = true;
  }
  crc = ~crc;
  for (size_t i = 0; i < size; ++i)
    crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// PNG stores every integer with its most significant byte first.
void PutBigEndian(std::vector<uint8_t>* out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out->push_back(static_cast<uint8_t>(value >> shift));
}

// Writes length, type, data, then the CRC. The CRC covers the type and the data but not the
// length.
void PutChunk(std::vector<uint8_t>* png,
              const char* type,
              const std::vector<uint8_t>& data) {
  PutBigEndian(png, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png->insert(png->end(), body.begin(), body.end());
  PutBigEndian(png, Crc32(body.data(), body.size()));
}

// A zlib stream of stored deflate blocks.
std::vector<uint8_t> StoredZlib(const std::vector<uint8_t>& raw) {
  // zlib header for deflate data with a 32 KiB window; 0x7801 is a multiple of 31, as the header
  // check requires.
  std::vector<uint8_t> out = {0x78, 0x01};
  size_t at = 0;
  // do-while, so empty input still yields one final block of length 0.
  do {
    // A stored block holds at most 65535 bytes. For example, 200,000 bytes become three full
    // blocks and a last block of 3395.
    const size_t size = std::min<size_t>(raw.size() - at, 65535);
    const bool last = at + size == raw.size();
    // Bit 0 marks the final block, and type 00 means stored. LEN and NLEN follow on the byte
    // boundary.
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<uint8_t>(size));
    out.push_back(static_cast<uint8_t>(size >> 8));
    out.push_back(static_cast<uint8_t>(~size));
    out.push_back(static_cast<uint8_t>(~size >> 8));
    out.insert(out.end(), raw.begin() + at, raw.begin() + at + size);
    at += size;
  } while (at < raw.size());
  // The zlib trailer is the Adler-32 of the uncompressed bytes, written big-endian.
  uint32_t a = 1, b = 0;
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  PutBigEndian(&out, (b << 16) | a);
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    fputs("usage: screenshot.exe OUT.png [DELAY_MS]\n", stderr);
    return 64;
  }
  if (argc > 2)
    Sleep(static_cast<DWORD>(_wtoi(argv[2])));
  // Makes the screen metrics and the copy use physical pixels rather than DPI-scaled ones.
  SetProcessDPIAware();
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);

  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  // A negative height makes row 0 the top row, the order PNG expects.
  info.bmiHeader.biHeight = -height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap =
      CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) {
    fputs("screenshot: no bitmap\n", stderr);
    return 1;
  }
  HGDIOBJ old = SelectObject(memory, bitmap);
  // CAPTUREBLT also copies layered windows.
  BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY | CAPTUREBLT);
  // Makes sure the copy has landed in |bits| before they are read.
  GdiFlush();

  std::vector<uint8_t> raw;
  // Each row is one filter byte plus 3 bytes per pixel; a 1920-pixel row takes 5761 bytes.
  raw.reserve(static_cast<size_t>(height) * (width * 3 + 1));
  const auto* pixels = static_cast<const uint8_t*>(bits);
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    // 32-bit rows need no padding, so the stride is width * 4.
    const uint8_t* row = pixels + static_cast<size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x) {
      // The DIB holds blue, green, red and an unused byte; PNG wants red, green, blue.
      raw.push_back(row[x * 4 + 2]);
      raw.push_back(row[x * 4 + 1]);
      raw.push_back(row[x * 4]);
    }
  }
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBigEndian(&header, static_cast<uint32_t>(width));
  PutBigEndian(&header, static_cast<uint32_t>(height));
  // Bit depth 8 and colour type 2 (truecolour), then default compression, filter method and no
  // interlacing.
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  PutChunk(&png, "IHDR", header);
  PutChunk(&png, "IDAT", StoredZlib(raw));
  PutChunk(&png, "IEND", {});

  FILE* out = _wfopen(argv[1], L"wb");
  if (!out) {
    fputs("screenshot: cannot write the file\n", stderr);
    return 1;
  }
  fwrite(png.data(), 1, png.size(), out);
  fclose(out);
  return 0;
}
