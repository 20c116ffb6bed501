// The recorded corpus the voice is cut from: 16-bit mono recordings, their
// phone labels with end times, and the pitch-synchronous analysis frames.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One labelled phone of a sentence, in samples of the recording.
struct Segment {
  int phone;      // index in the phone map (-1 while unmapped)
  std::string label;
  int start;      // first sample
  int end;        // one past the last sample
};

constexpr int MCEP_ORDER = 12;
using Mcep = std::array<float, MCEP_ORDER>;

struct Sentence {
  std::string id;                // "ru_0001"
  int number = 0;                // 1
  int rate = 0;                  // Hz
  std::vector<int16_t> samples;
  std::vector<Segment> segments;
  std::vector<double> frame_times;  // seconds, ascending
  std::vector<Mcep> frames;
};

// Sentences whose number ends in 0 are kept out of the voice, so that the
// voice can be measured against recordings of text it never saw.
inline bool held_out(int number) { return number % 10 == 0; }

// Numbers of the sentences in the corpus folder (from its wav/ files), ascending.
std::vector<int> corpus_numbers(const std::string& dir);
// "ru_0010" for 10.
std::string sentence_id(int number);

// Reads a RIFF file of 16-bit mono PCM. Returns 1, or 0 with a message in err.
int read_wav(const std::string& path, std::vector<int16_t>* samples, int* rate, std::string* err);
// Writes 16-bit mono PCM as a RIFF file. Returns 1 or 0.
int write_wav(const std::string& path, const std::vector<int16_t>& samples, int rate);
// Reads a label file ("#" line, then "end-time colour label" lines) into
// segments with sample boundaries at the given rate. Returns 1 or 0.
int read_labels(const std::string& path, int rate, std::vector<Segment>* segs, std::string* err);
// Reads a binary analysis track (times and coefficient frames). Returns 1 or 0.
int read_mcep(const std::string& path, std::vector<double>* times, std::vector<Mcep>* frames,
              std::string* err);
// Reads sentence `number` of the corpus folder: recording, labels, frames.
int read_sentence(const std::string& dir, int number, Sentence* s, std::string* err);
