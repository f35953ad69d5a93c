# tests: fullscreen
