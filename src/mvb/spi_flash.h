#pragma once
// Self-test of the board's SPI flash through the Linux spidev interface:
// configures the device node, sends a read command and logs each step.
// Constructing the class runs the whole test.

#include "mvb/mvb_types.h"

#include <QString>

struct spi_descriptor_t {
    int fd = -1;
    QString device;
    UNSIGNED8 mode = 0;
    UNSIGNED8 bits = 0;
    UNSIGNED32 speed = 0;
    // Buffers of the descriptor that the self-test does not use.
    UNSIGNED8 *tx = nullptr;
    UNSIGNED8 *rx = nullptr;
    UNSIGNED32 length = 0;
};

class spi_flash {
public:
    spi_flash();

    // Opens the node; 0, or -1 (logged) when it cannot be opened.
    int spi_init(spi_descriptor_t *spi);
    // Sets and reads back mode, word size and speed, and presets the two
    // transfer records; the result of the last request (0 or -1).
    int spi_config(spi_descriptor_t *spi);
    // Sends the read command and returns the receive buffer.
    UNSIGNED8 *spi_read_test(spi_descriptor_t *spi);
    void spi_free(spi_descriptor_t *spi);
};
