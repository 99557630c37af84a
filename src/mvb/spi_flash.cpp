#include "mvb/spi_flash.h"

#include "platform/log_areas.h"
#include "platform/paths.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstring>

#include <fcntl.h>
#include <linux/spi/spidev.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr int kBufferBytes = 300;
constexpr int kCommandBytes = 259; // read command, 3 address bytes, 255 filler
constexpr UNSIGNED8 kReadCommand = 0x02;
constexpr UNSIGNED8 kFiller = 0x55;

spi_ioc_transfer xfer[2];
UNSIGNED8 buf[kBufferBytes];
UNSIGNED8 buf2[kBufferBytes];

// One spidev request; logs `failure` when the driver refuses it.
int request(int fd, unsigned long code, void *argument, const char *failure)
{
    const int result = ::ioctl(fd, code, argument);
    if (result < 0)
        qCDebug(logarea::bus, "%s", failure);
    return result < 0 ? -1 : 0;
}

// A text whose line breaks are the test's layout: each of its lines as a
// line of the log (a line break inside one message is written as an
// escape, as a name's would be).
void logLayout(const char *layout)
{
    for (const QByteArray &line : QByteArray(layout).split('\n'))
        qCDebug(logarea::bus, "%s", line.constData());
}

} // namespace

spi_flash::spi_flash()
{
    spi_descriptor_t spi;
    spi.device = platform::spiFlashDevice();
    spi.mode = SPI_MODE_1;
    spi.bits = 8;
    spi.speed = 1000000;
    logLayout(" \n ***  SPI-DEV TESTING  *** \n");
    qCDebug(logarea::bus, "SPI device: %s", qPrintable(spi.device));
    // Without the device there is nothing to configure or test.
    if (spi_init(&spi) != 0)
        return;
    spi_config(&spi);
    logLayout("\n SPI Config Done...\n");
    qCDebug(logarea::bus, "spi mode: %d", int(spi.mode));
    qCDebug(logarea::bus, "bits per word: %d", int(spi.bits));
    qCDebug(logarea::bus, "max speed: %u Hz (%u KHz)", unsigned(spi.speed), unsigned(spi.speed / 1000));
    spi_read_test(&spi);
    spi_free(&spi);
}

int spi_flash::spi_init(spi_descriptor_t *spi)
{
    const QByteArray path = spi->device.toLocal8Bit();
    // A device node: never waiting on the open, never the controlling terminal.
    spi->fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (spi->fd < 0) {
        qCDebug(logarea::bus, "can't open device");
        return -1;
    }
    return 0;
}

int spi_flash::spi_config(spi_descriptor_t *spi)
{
    request(spi->fd, SPI_IOC_WR_MODE, &spi->mode, "can't set spi mode");
    request(spi->fd, SPI_IOC_RD_MODE, &spi->mode, "can't get spi mode");
    request(spi->fd, SPI_IOC_WR_BITS_PER_WORD, &spi->bits, "can't set bits per word");
    request(spi->fd, SPI_IOC_RD_BITS_PER_WORD, &spi->bits, "can't get bits per word");
    request(spi->fd, SPI_IOC_WR_MAX_SPEED_HZ, &spi->speed, "can't set max speed hz");
    const int result = request(spi->fd, SPI_IOC_RD_MAX_SPEED_HZ, &spi->speed, "can't get max speed hz");

    std::memset(xfer, 0, sizeof xfer);
    xfer[0].len = 3;
    xfer[0].speed_hz = 1000000;
    xfer[0].bits_per_word = 8;
    xfer[0].delay_usecs = 0;
    xfer[0].cs_change = 0;
    xfer[1].len = 4;
    xfer[1].cs_change = 0;
    return result;
}

UNSIGNED8 *spi_flash::spi_read_test(spi_descriptor_t *spi)
{
    std::memset(buf, 0, sizeof buf);
    std::memset(buf2, 0, sizeof buf2);
    buf[0] = kReadCommand;
    std::memset(buf + 4, kFiller, sizeof buf - 4);

    xfer[0].tx_buf = reinterpret_cast<unsigned long>(buf);
    xfer[0].len = kCommandBytes;
    xfer[1].rx_buf = reinterpret_cast<unsigned long>(buf2);
    xfer[1].len = 0;
    request(spi->fd, SPI_IOC_MESSAGE(2), xfer, "SPI_IOC_MESSAGE");
    qCDebug(logarea::bus, "Read -> ");
    qCDebug(logarea::bus, " ");
    return buf2;
}

void spi_flash::spi_free(spi_descriptor_t *spi)
{
    if (spi->fd >= 0)
        ::close(spi->fd);
    spi->fd = -1;
}
