# cmake -DPYTHON=... -DIN=docs/guide.md -DOUT=guide.html -P guide.cmake: a Markdown page as one HTML page.
execute_process(COMMAND ${PYTHON} -m markdown -x tables -x fenced_code -x toc ${IN}
                OUTPUT_VARIABLE body RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "markdown failed on ${IN}")
endif()
file(WRITE ${OUT} "<!DOCTYPE html>
<html lang=\"ru\"><head><meta charset=\"utf-8\"><title>luvert-merge: руководство</title>
<style>
body { font-family: 'Segoe UI', Tahoma, sans-serif; max-width: 60em; margin: 2em auto; padding: 0 1em; line-height: 1.45; }
pre, code { font-family: Consolas, 'Courier New', monospace; background: #f4f4f4; }
pre { padding: 0.6em; overflow-x: auto; }
table { border-collapse: collapse; } td, th { border: 1px solid #ccc; padding: 0.25em 0.5em; vertical-align: top; }
</style></head><body>
${body}</body></html>
")
