# tests: display
