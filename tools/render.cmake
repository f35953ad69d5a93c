# tools: render
