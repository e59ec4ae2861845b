// What the terminal unit's tests share: the band's white noise, and what they compare copies
// with.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

// White Gaussian noise at `snrDb` measured in 2500 Hz, against a tone of peak `amplitude`.
inline void addWhiteNoise(std::vector<float>& samples, double sampleRate, double amplitude, double snrDb, unsigned seed) {
    const double sigma = std::sqrt(amplitude * amplitude / 2 * (sampleRate / 2) / 2500 / std::pow(10, snrDb / 10));
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0, sigma);
    for (float& x : samples) x = static_cast<float>(static_cast<double>(x) + noise(rng));
}

// Codes inserted, lost or changed between two runs of codes, the edit distance, so that one
// lost code counts once.
inline int differences(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    std::vector<int> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const int up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1] ? 1 : 0)});
            diagonal = up;
        }
    }
    return row[b.size()];
}
