"""The account's test endpoints on the product API side, for the window tests of the session.

  GET  /test/authorized   200 {"ok": true} for a bearer token the fake gave out and has not
                          expired, else 401; the page's cross-origin request is let through
  OPTIONS /test/authorized  the preflight of that request
  POST /test/expire       JSON {"token": T}: that access token answers 401 from now on
Each request to /test/authorized is logged as {"path", "authorization"}.
"""
import json

CORS = [
    ("Access-Control-Allow-Origin", "*"),
    ("Access-Control-Allow-Headers", "Authorization, Content-Type"),
    ("Access-Control-Allow-Methods", "GET, POST, OPTIONS"),
]


def register(routes, shared):
    lock = shared["lock"]
    log = shared["log"]
    expired = set()

    def authorized(request, url, query, raw):
        header = request.headers.get("Authorization", "")
        token = header[len("Bearer "):] if header.startswith("Bearer ") else ""
        with lock:
            log.append({"path": url.path, "authorization": header})
            # Tokens of the fake have three dot-separated parts (see access_token()).
            valid = token.count(".") == 2 and token not in expired
        if valid:
            request.reply(200, {"ok": True}, CORS)
        else:
            request.reply(401, {"error": {"code": "unauthorized", "message": "token expired"}}, CORS)

    def preflight(request, url, query, raw):
        request.reply(204, b"", CORS)

    def expire(request, url, query, raw):
        with lock:
            expired.add(json.loads(raw)["token"])
        request.reply(200, {})

    routes[("GET", "/test/authorized")] = authorized
    routes[("OPTIONS", "/test/authorized")] = preflight
    routes[("POST", "/test/expire")] = expire
