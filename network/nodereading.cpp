/*
 * Turns raw sensor bytes into optional values and then into text. What is missing is decided once,
 * in fromBytes, and the text methods answer an absent value with an empty string.
 */
#include "nodereading.h"

#include "noderecord.h"
#include "stackprofile.h"

#include "protocol/messages.h"

int fahrenheitOf(int celsius)
{
    // The cast drops the fraction: 21 gives 69.8 and so 69.
    return int(celsius * 1.8 + 32.0);
}

NodeReading NodeReading::fromBytes(quint8 temperature, quint8 voltage, bool hasSensorData,
                                   bool reportsVoltage)
{
    NodeReading reading;
    if (!hasSensorData)
        return reading;
    if (temperature != Protocol::NoReading)
        reading.celsius = temperature;
    // The byte counts tenths of a volt, so 33 becomes 3.3.
    if (reportsVoltage)
        reading.volts = voltage / 10.0;
    return reading;
}

NodeReading NodeReading::of(const NodeRecord &record)
{
    // A record without a profile yields no voltage.
    return fromBytes(record.temperature, record.voltage, !record.noSensorData,
                     record.profile && record.profile->reportsVoltage());
}

NodeReading NodeReading::measured() const
{
    return celsius ? *this : NodeReading();
}

QString NodeReading::temperatureText(TemperatureUnit unit, TemperatureDigits digits) const
{
    if (!celsius)
        return QString();
    const bool fahrenheit = unit == TemperatureUnit::Fahrenheit;
    const int degrees = fahrenheit ? fahrenheitOf(*celsius) : *celsius;
    const int width = digits == TemperatureDigits::AtLeastTwo ? 2 : 1;
    // The width is a minimum: with two digits 5 becomes 05, while 100 stays whole.
    return QString::asprintf("%0*d", width, degrees) + QChar(0x00B0)
        + QLatin1Char(fahrenheit ? 'F' : 'C');
}

QString NodeReading::voltageText() const
{
    return volts ? QString::asprintf("%.1fV", *volts) : QString();
}
