# tests: sound
