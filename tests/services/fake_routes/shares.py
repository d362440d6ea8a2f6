"""Shares of the product API and the shared files' download.

  POST /api/v1/shares          needs "Authorization: Bearer <token>"; logs the body and the
                               header; answers settings["share_reply"] = [status, body] when set,
                               else 201 {"data": {token, shareUrl, expiresAt}}
  GET  /api/v1/shares/token/T  the share of T from settings["shares"][T] = [status, body]; the
                               text "{origin}" in a body stands for this server's origin; the
                               request's Authorization header is logged
  OPTIONS /api/v1/shares/token/T  the preflight of a lookup that carries a token
  GET  /files/NAME             the bytes of settings["files"][NAME] (Latin-1 text), else 404
"""
import json
import urllib.parse

# The page reads these answers from its own origin: every one, a refusal too, allows it.
CORS = [("Access-Control-Allow-Origin", "*")]
PREFLIGHT = CORS + [("Access-Control-Allow-Headers", "Authorization"),
                    ("Access-Control-Allow-Methods", "GET, OPTIONS")]


def register(routes, shared):
    lock, log, settings = shared["lock"], shared["log"], shared["settings"]

    def origin(request):
        return "http://" + request.headers.get("Host", "127.0.0.1")

    def create(request, url, query, raw):
        auth = request.headers.get("Authorization")
        with lock:
            log.append({"path": url.path, "authorization": auth, "body": raw})
            reply = settings.get("share_reply")
        if not auth or not auth.startswith("Bearer "):
            request.reply(401, {"error": {"message": "missing token"}})
            return
        if reply is not None:
            status, body = reply
            request.reply(status, body if isinstance(body, (dict, list)) else body.encode())
            return
        request.reply(201, {"data": {"token": "tok-1", "shareUrl": origin(request) + "/s/tok-1",
                                     "expiresAt": "2027-01-01T00:00:00Z"}})

    def lookup(request, url, query, raw):
        token = urllib.parse.unquote(url.path[len("/api/v1/shares/token/"):])
        with lock:
            log.append({"path": url.path, "authorization": request.headers.get("Authorization")})
            share = settings.get("shares", {}).get(token)
        if share is None:
            request.reply(404, b"", CORS)
            return
        status, body = share
        text = body if isinstance(body, str) else json.dumps(body)
        request.reply(status, text.replace("{origin}", origin(request)).encode(),
                      [("Content-Type", "application/json")] + CORS)

    def download(request, url, query, raw):
        name = url.path[len("/files/"):]
        with lock:
            log.append({"path": url.path})
            data = settings.get("files", {}).get(name)
        if data is None:
            request.reply(404, b"", CORS)
            return
        request.reply(200, data.encode("latin-1"), [("Content-Type", "application/pdf")] + CORS)

    routes[("POST", "/api/v1/shares")] = create
    routes[("GET", "/api/v1/shares/token/")] = lookup
    routes[("OPTIONS", "/api/v1/shares/token/")] = lambda request, *_: request.reply(204, b"", PREFLIGHT)
    routes[("GET", "/files/")] = download
