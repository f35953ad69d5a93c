# tests: demo
