#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/devices.hh"

// A printer in front of another that counts the pages ejected (the form
// feeds the other took), for a run's summary. Everything else passes
// through: marks, statuses, deliver and close. It offers the other's own
// room, so that a listing writes there as directly as without it; what was
// written there is counted and handed on before any other call.
class PageCountingPrinter : public Printer {
public:
    explicit PageCountingPrinter(Printer& to) : to_(to) { giveRoom(); }

    bool takesMarks() const override { return to_.takesMarks(); }
    void mark(const PrintMark& m) override;
    int send(uint8_t byte) override;
    void flush() override;
    int deliver() override;
    void close() override;

    size_t pages();

protected:
    int sendBlockWithoutRoom(const uint8_t* bytes, size_t count, size_t& accepted) override;

private:
    void takeRoom();
    void giveRoom();

    Printer& to_;
    uint8_t* given_ = nullptr;  // where the room offered began
    size_t pages_ = 0;
};
