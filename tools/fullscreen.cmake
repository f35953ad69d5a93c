# tools: fullscreen
