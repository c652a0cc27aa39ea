#pragma once

#include <QString>

#include <optional>

struct NodeRecord;

enum class TemperatureUnit { Celsius, Fahrenheit };

// The graph pads a temperature to two digits so that its label keeps its place; the node list
// writes the number as it is.
enum class TemperatureDigits { AsNeeded, AtLeastTwo };

// Whole degrees Fahrenheit as every text shows them: converted from Celsius and cut toward zero.
[[nodiscard]] int fahrenheitOf(int celsius);

// A node's readings in their units, each absent when the report carried none: whole degrees
// Celsius and volts. A plain value; any thread.
struct NodeReading
{
    std::optional<int> celsius;
    std::optional<double> volts;

    // A report's sensor bytes as they stand: nothing without sensor data, no temperature for a
    // byte that holds no reading, and a voltage, its byte taken as it is, only under a profile
    // that reports one.
    [[nodiscard]] static NodeReading fromBytes(quint8 temperature, quint8 voltage,
                                               bool hasSensorData, bool reportsVoltage);
    // The record's bytes under its table's profile, whatever the kind of node: the graph draws
    // these, the zeros of a router never heard included.
    [[nodiscard]] static NodeReading of(const NodeRecord &record);

    // The reading as one measurement: a voltage counts only beside a temperature, so a report
    // whose temperature byte held no reading shows nothing at all.
    [[nodiscard]] NodeReading measured() const;

    // "21°C", "69°F"; empty without a temperature.
    [[nodiscard]] QString temperatureText(TemperatureUnit unit,
                                          TemperatureDigits digits
                                          = TemperatureDigits::AsNeeded) const;
    // "3.3V"; empty without a voltage.
    [[nodiscard]] QString voltageText() const;
};
