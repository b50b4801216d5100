// SPDX-License-Identifier: MIT
#include "lamp/lamp_compositor.h"

#include <algorithm>

namespace lamp {

Point CellPlacement(int clientWidth, int clientHeight) {
    if (clientWidth < kCellSize || clientHeight < kCellSize) {
        return {0, 0};
    }
    return {(clientWidth - kCellSize) / 2, (clientHeight - kCellSize) / 2};
}

void DrawLamp(PixelImage& target, const ClientRect& client, const PixelImage& strip, Cell cell) {
    const Point placement = CellPlacement(client.width, client.height);
    const int originX = client.left + placement.x;
    const int originY = client.top + placement.y;
    const int clipRight = std::min(client.left + client.width, target.width);
    const int clipBottom = std::min(client.top + client.height, target.height);
    const int clipLeft = std::max(client.left, 0);
    const int clipTop = std::max(client.top, 0);

    for (int dy = 0; dy < kCellSize; ++dy) {
        const int y = originY + dy;
        if (y < clipTop || y >= clipBottom) {
            continue;
        }
        for (int dx = 0; dx < kCellSize; ++dx) {
            const int x = originX + dx;
            if (x < clipLeft || x >= clipRight || !strip.Contains(cell.x + dx, cell.y + dy)) {
                continue;
            }
            const uint32_t pixel = strip.At(cell.x + dx, cell.y + dy);
            if (!IsKey(pixel)) {
                target.At(x, y) = pixel;
            }
        }
    }
}

}  // namespace lamp
