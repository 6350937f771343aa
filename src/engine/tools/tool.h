#pragma once
// Base of the manipulation tools (move, rotate, scale) that the selection drives.

namespace engine {

enum KToolKind : int { kToolMove = 1, kToolRotate = 2, kToolScale = 3 };

class KTool {
public:
    virtual ~KTool() = default;
    virtual int kind() const = 0;
};

}  // namespace engine
