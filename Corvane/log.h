#pragma once

// Placeholder until this part of the engine is built.
class Log {
public:
};
