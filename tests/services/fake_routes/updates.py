"""The release server's part of the fake: the release description and the release files.

  POST /test/updates  JSON {"status": the description's status (200), "release": the description
                      (any JSON), "files": {name: Base64 bytes}, "length": false to send the
                      files without a Content-Length}; keys left out keep their value
  GET  /quiva/latest-{target}.json  the description with its status (204 sends no body)
  GET  /releases/{name}  a file set by /test/updates, 404 for any other
The tests make the archives, keys and signatures themselves; nothing here signs.
"""
import base64
import json

state = {"status": 204, "release": None, "files": {}, "length": True}


def register(routes, shared):
    lock, log = shared["lock"], shared["log"]

    def configure(request, url, query, raw):
        body = json.loads(raw)
        with lock:
            if "status" in body:
                state["status"] = int(body["status"])
            if "release" in body:
                state["release"] = body["release"]
            if "files" in body:
                state["files"] = {k: base64.b64decode(v) for k, v in body["files"].items()}
            if "length" in body:
                state["length"] = bool(body["length"])
        request.reply(200, {})

    def description(request, url, query, raw):
        with lock:
            log.append({"path": url.path})
            status, release = state["status"], state["release"]
        if status == 204:
            request.send_response(204)
            request.end_headers()
            return
        request.reply(status, release if release is not None else {})

    def release_file(request, url, query, raw):
        name = url.path[len("/releases/"):]
        with lock:
            log.append({"path": url.path})
            data = state["files"].get(name)
            with_length = state["length"]
        if data is None:
            request.reply(404, {"error": "not_found"})
            return
        request.send_response(200)
        request.send_header("Content-Type", "application/zip")
        if with_length:
            request.send_header("Content-Length", str(len(data)))
        else:
            request.send_header("Connection", "close")
        request.end_headers()
        request.wfile.write(data)
        if not with_length:
            request.close_connection = True

    routes[("POST", "/test/updates")] = configure
    routes[("GET", "/quiva/")] = description
    routes[("GET", "/releases/")] = release_file
