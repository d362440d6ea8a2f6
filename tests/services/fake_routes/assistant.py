"""The assistant's endpoints of the fake service.

  POST /api/v1/ai/chat       answers with the next chat script (the last one stays for later
                             requests): see SCRIPTS below
  GET  /api/v1/ai/models     {"data": the models set by the test}
  POST /api/v1/ai/transcribe {"text": the transcript set by the test}; the log keeps the body's
                             mimeType and language, and dataBase64 only as its length
  POST /api/v1/ai/speak      "audio/mpeg": a real MP3 of a short tone (SPEECH_SECONDS), encoded
                             once by Debian's lame on the first request; 500 without lame
  POST /test/ai/set          JSON {"chat": [script, ...], "models": [...], "transcript": "..."}
                             (each key optional; "chat" replaces the queue)
  GET  /test/ai/log          the assistant requests so far, one JSON object per line: method, path,
                             authorization, accept, content_type and the parsed body
  POST /test/ai/reset        empties the log and the queue and restores the defaults

Every /api/v1/ai/ request without "Authorization: Bearer ..." gets 401. The replies carry CORS
headers and OPTIONS answers the pre-flight, since the window's page calls from its own origin.

SCRIPTS, one JSON object each:
  {"kind": "sse", "events": [object or text, ...], "done": true, "cut": N, "delay_ms": D,
   "comments": true, "close_early": false, "status": 200}
      Each event is written as "data: " + its JSON (a text as it stands, "\n" in it making more
      data lines) and an empty line; "comments" puts a ": keep-alive" line before each event;
      "done" adds "data: [DONE]". The bytes are then sent in pieces of N bytes (cutting lines and
      UTF-8 characters), D milliseconds apart. "close_early" drops the last event's empty line and
      closes the connection. "raw": a list of texts sent as they stand, in place of "events".
  {"kind": "json", "status": 200, "body": {...}}
      a JSON reply (also for failures: {"status": 402, "body": {"error": {"code": "wallet_empty"}}})
"""
import io
import json
import math
import shutil
import struct
import subprocess
import tempfile
import threading
import time
import wave

DEFAULT_MODELS = [
    {"id": "orvel-auto", "name": "Orvel", "version": "4.1", "efforts": ["low", "medium", "high"]},
    {"id": "orvel-max", "name": "Orvel Max", "efforts": ["low", "medium", "high", "max"]},
]
SPEECH_SECONDS = 1.5
DEFAULT_CHAT = {"kind": "sse", "events": [{"type": "delta", "text": "Ciao"},
                                          {"type": "done", "reply": "Ciao"}], "done": True}


_speech = {"mp3": None}
_speech_lock = threading.Lock()


def speech_mp3():
    """The MP3 the speech endpoint answers: a 440 Hz tone, made once (None without lame)."""
    with _speech_lock:
        if _speech["mp3"] is None and shutil.which("lame"):
            rate = 22050
            samples = b"".join(
                struct.pack("<h", int(8000 * math.sin(2 * math.pi * 440 * i / rate)))
                for i in range(int(rate * SPEECH_SECONDS)))
            pcm = io.BytesIO()
            with wave.open(pcm, "wb") as out:
                out.setnchannels(1)
                out.setsampwidth(2)
                out.setframerate(rate)
                out.writeframes(samples)
            with tempfile.TemporaryDirectory() as folder:
                source, target = folder + "/tone.wav", folder + "/tone.mp3"
                with open(source, "wb") as f:
                    f.write(pcm.getvalue())
                subprocess.run(["lame", "--quiet", "-b", "32", source, target], check=True,
                               stdin=subprocess.DEVNULL, timeout=60)
                with open(target, "rb") as f:
                    _speech["mp3"] = f.read()
        return _speech["mp3"]


def register(routes, shared):
    lock = shared["lock"]
    state = {"log": [], "chat": [DEFAULT_CHAT], "models": DEFAULT_MODELS, "transcript": "ciao"}

    def reset():
        state.update(log=[], chat=[DEFAULT_CHAT], models=DEFAULT_MODELS, transcript="ciao")

    def cors(request):
        return [("Access-Control-Allow-Origin", request.headers.get("Origin") or "*"),
                ("Access-Control-Allow-Headers", "Authorization, Content-Type, Accept"),
                ("Access-Control-Allow-Methods", "GET, POST, OPTIONS"),
                ("Vary", "Origin")]

    def reply(request, status, body, headers=()):
        request.reply(status, body, cors(request) + list(headers))

    def preflight(request, url, query, raw):
        reply(request, 204, b"")

    def record(request, url, raw):
        try:
            body = json.loads(raw) if raw else None
        except ValueError:
            body = raw
        entry = {
            "method": request.command,
            "path": url.path,
            "authorization": request.headers.get("Authorization", ""),
            "accept": request.headers.get("Accept", ""),
            "content_type": request.headers.get("Content-Type", ""),
            "body": body,
        }
        with lock:
            state["log"].append(entry)
        return entry

    def authorised(request, entry):
        if entry["authorization"].startswith("Bearer ") and len(entry["authorization"]) > 7:
            return True
        reply(request, 401, {"error": {"code": "unauthorized"}})
        return False

    def sse_bytes(script):
        if "raw" in script:
            return "".join(script["raw"]).encode()
        parts = []
        events = list(script.get("events", []))
        for i, event in enumerate(events):
            if script.get("comments"):
                parts.append(": keep-alive\n")
            data = event if isinstance(event, str) else json.dumps(event, ensure_ascii=False)
            lines = "".join("data: " + line + "\n" for line in data.split("\n"))
            last = i == len(events) - 1
            parts.append(lines if last and script.get("close_early") else lines + "\n")
        if script.get("done") and not script.get("close_early"):
            parts.append("data: [DONE]\n\n")
        return "".join(parts).encode()

    def stream(request, script):
        data = sse_bytes(script)
        cut = max(1, int(script.get("cut", len(data) or 1)))
        delay = float(script.get("delay_ms", 0)) / 1000
        request.send_response(int(script.get("status", 200)))
        request.send_header("Content-Type", "text/event-stream; charset=utf-8")
        request.send_header("Cache-Control", "no-cache")
        request.send_header("Connection", "close")
        for name, value in cors(request):
            request.send_header(name, value)
        request.end_headers()
        request.close_connection = True
        try:
            for start in range(0, len(data), cut):
                request.wfile.write(data[start:start + cut])
                request.wfile.flush()
                if delay:
                    time.sleep(delay)
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client stopped reading (Stop, or the end of the answer)

    def chat(request, url, query, raw):
        entry = record(request, url, raw)
        if not authorised(request, entry):
            return
        with lock:
            script = state["chat"].pop(0) if len(state["chat"]) > 1 else state["chat"][0]
        if script.get("kind") == "json":
            reply(request, int(script.get("status", 200)), script.get("body", {}))
        else:
            stream(request, script)

    def models(request, url, query, raw):
        entry = record(request, url, raw)
        if authorised(request, entry):
            with lock:
                reply(request, 200, {"data": state["models"]})

    def transcribe(request, url, query, raw):
        entry = record(request, url, raw)
        body = entry["body"]
        if isinstance(body, dict) and isinstance(body.get("dataBase64"), str):
            body["dataBase64"] = len(body["dataBase64"])
        if authorised(request, entry):
            with lock:
                reply(request, 200, {"text": state["transcript"]})

    def speak(request, url, query, raw):
        entry = record(request, url, raw)
        if not authorised(request, entry):
            return
        mp3 = speech_mp3()
        if mp3 is None:
            reply(request, 500, {"error": {"code": "no_encoder", "message": "lame is not installed"}})
        else:
            reply(request, 200, mp3, [("Content-Type", "audio/mpeg")])

    def set_state(request, url, query, raw):
        update = json.loads(raw or "{}")
        with lock:
            if "chat" in update:
                state["chat"] = list(update["chat"]) or [DEFAULT_CHAT]
            for key in ("models", "transcript"):
                if key in update:
                    state[key] = update[key]
        request.reply(200, {})

    def get_log(request, url, query, raw):
        with lock:
            request.reply(200, "\n".join(json.dumps(e, ensure_ascii=False) for e in state["log"]).encode())

    def do_reset(request, url, query, raw):
        with lock:
            reset()
        request.reply(200, {})

    routes[("OPTIONS", "/api/v1/ai/")] = preflight
    routes[("POST", "/api/v1/ai/chat")] = chat
    routes[("GET", "/api/v1/ai/models")] = models
    routes[("POST", "/api/v1/ai/transcribe")] = transcribe
    routes[("POST", "/api/v1/ai/speak")] = speak
    routes[("POST", "/test/ai/set")] = set_state
    routes[("GET", "/test/ai/log")] = get_log
    routes[("POST", "/test/ai/reset")] = do_reset
