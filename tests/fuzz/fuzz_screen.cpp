// The monitor model and its picture take any bytes: no crash, the cursor always
// on the screen, the rows kept bounded, and a picture whose size is fixed by
// the rows kept, drawn in the palette's colours only.
// Input: the machine (first byte), then the bytes its monitor prints.
#include <cstdlib>
#include <vector>

#include "screen/screen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sumpleks;
    if (size == 0) return 0;
    Monitor monitor(machines()[data[0] % machines().size()].id);
    const int rows = monitor.screenRows();
    for (std::size_t i = 1; i < size; ++i) {
        monitor.print(data[i]);
        if (monitor.row() < 0 || monitor.row() >= rows || monitor.column() < 0 || monitor.column() >= kScreenColumns)
            std::abort();
    }
    if (monitor.historyRows() > Monitor::kHistoryRows ||
        monitor.rows() != monitor.historyRows() + static_cast<std::size_t>(rows))
        std::abort();
    const int scale = 1 + (size % 3);
    const Picture picture(monitor, scale);
    const int history = static_cast<int>(monitor.historyRows());
    const int expectedHeight =
        (2 * Picture::kMargin + (history + rows) * kCellHeight + (history > 0 ? Picture::kMargin : 0)) * scale;
    if (picture.width() != (2 * Picture::kMargin + kScreenColumns * kCellWidth) * scale ||
        picture.height() != expectedHeight)
        std::abort();
    std::vector<std::uint8_t> row(static_cast<std::size_t>(picture.width()));
    for (int y = 0; y < picture.height(); y += 1 + picture.height() / 64) {
        picture.row(y, 0, picture.width(), row.data());
        for (const std::uint8_t pixel : row)
            if (pixel >= kPicturePalette.size()) std::abort();
    }
    return 0;
}
