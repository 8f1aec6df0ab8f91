// The room engine: the real Yjs document, the y-websocket client and awareness, bundled at build
// time from the system's packages and run inside the program's script engine. The program talks
// to it through `host` (its socket, timers and random source) and the functions on `room`.
//
// The board lives in two maps: "board" holds the map's name, "tokens" holds one map per token,
// keyed by a random 64-bit id in hex. A token's fields are plain numbers and strings; its places
// in the item list ("l") and in the stacking order ("s") are sort keys, so every member derives
// the same orders from the same state.
import * as Y from 'yjs'
import { WebsocketProvider } from 'y-websocket'
import * as decoding from 'lib0/decoding'
import * as encoding from 'lib0/encoding'
import * as syncProtocol from 'y-protocols/sync'

const host = globalThis.host

// Changes made by this member carry this origin; the undo manager tracks only them.
const local = { local: true }

// The engine's own timers are the program's timers.
const timers = new Map()
let nextTimer = 1
const startTimer = (fn, ms, repeat, args) => {
  const id = nextTimer++
  timers.set(id, { fn, args, repeat })
  host.timerStart(id, Math.max(0, ms | 0), repeat)
  return id
}
globalThis.setTimeout = (fn, ms, ...args) => startTimer(fn, ms, false, args)
globalThis.setInterval = (fn, ms, ...args) => startTimer(fn, ms, true, args)
globalThis.clearTimeout = globalThis.clearInterval = id => {
  if (timers.delete(id)) host.timerStop(id)
}

const bufferOf = bytes =>
  bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength
    ? bytes.buffer
    : bytes.slice().buffer

// The socket the client library opens: the program's own, which reports back through `room`.
let socket = null
class HostSocket {
  constructor (url) {
    this.url = url
    this.binaryType = 'arraybuffer'
    this.onopen = this.onclose = this.onerror = this.onmessage = null
    socket = this
    host.socketOpen(url)
  }

  send (data) {
    if (socket === this) host.socketSend(data instanceof Uint8Array ? bufferOf(data) : data)
  }

  close () {
    if (socket === this) {
      socket = null
      host.socketClose()
      // The program's socket says nothing more to a socket the client has given up.
      if (this.onclose) this.onclose({})
    }
  }
}

const doc = new Y.Doc()
const board = doc.getMap('board')
const tokens = doc.getMap('tokens')
let provider = null
let undo = null

// What changed by others since the program last asked.
let changedKeys = new Set()
let mapChanged = false
tokens.observeDeep((events, transaction) => {
  if (transaction.origin === local) return
  for (const event of events) {
    if (event.target === tokens) {
      for (const key of event.keysChanged) changedKeys.add(key)
    } else if (event.path.length > 0) {
      changedKeys.add(String(event.path[0]))
    }
  }
})
board.observe((event, transaction) => {
  if (transaction.origin !== local) mapChanged = true
})

// Refuses, before Yjs applies it, an update that holds what no board holds: content of a kind the
// board never writes, several values in one item, a shared type other than a map, or a map that
// is not the board's.
const roots = new Set(['board', 'tokens'])
const checkUpdate = update => {
  const decoded = Y.decodeUpdate(update)
  if (decoded.structs.length > host.maxStructs) throw new Error('more items than a board holds')
  for (const struct of decoded.structs) {
    if (!(struct instanceof Y.Item)) continue
    const content = struct.content
    if (typeof struct.parent === 'string' && !roots.has(struct.parent)) {
      throw new Error('a shared map the board does not have')
    }
    if (struct.origin === null && struct.rightOrigin === null && struct.parentSub === null) {
      throw new Error('a list where the board has a map')
    }
    if (content instanceof Y.ContentAny) {
      if (content.arr.length !== 1) throw new Error('several values in one field')
    } else if (content instanceof Y.ContentType) {
      if (!(content.type instanceof Y.Map)) throw new Error('a shared type a board never holds')
    } else if (!(content instanceof Y.ContentDeleted)) {
      throw new Error('content of a kind a board never holds')
    }
  }
}

// Looks into a message from the server before the client library reads it.
const messageSync = 0
const checkMessage = bytes => {
  const decoder = decoding.createDecoder(bytes)
  if (decoding.readVarUint(decoder) !== messageSync) return
  const step = decoding.readVarUint(decoder)
  // Step 2 and update carry a document update; step 1 only a state vector.
  if (step === 1 || step === 2) checkUpdate(decoding.readVarUint8Array(decoder))
}

const fields = ['k', 'x', 'y', 'n', 'c', 'g', 't', 'h', 'l', 's']

globalThis.room = {
  connect (serverUrl, roomName, name) {
    provider = new WebsocketProvider(serverUrl, roomName, doc, {
      WebSocketPolyfill: HostSocket,
      disableBc: true,
      maxBackoffTime: host.maxBackoffMs
    })
    provider.awareness.setLocalStateField('user', { name })
    provider.awareness.on('change', () => host.membersChanged(provider.awareness.getStates().size))
    provider.on('status', event => host.statusChanged(event.status))
  },
  disconnect () {
    if (provider) provider.disconnect()
  },
  reconnect () {
    if (provider) provider.connect()
  },
  destroy () {
    if (provider) provider.destroy()
    provider = null
    for (const id of timers.keys()) host.timerStop(id)
    timers.clear()
  },
  members () {
    return provider ? provider.awareness.getStates().size : 0
  },
  // From the program's socket.
  opened () { if (socket && socket.onopen) socket.onopen({}) },
  closed () {
    const s = socket
    socket = null
    if (s && s.onclose) s.onclose({})
  },
  // Returns an empty string when the message was taken, or why it was refused.
  received (data) {
    const bytes = new Uint8Array(data)
    try {
      checkMessage(bytes)
    } catch (error) {
      return String(error && error.message ? error.message : error)
    }
    if (socket && socket.onmessage) {
      socket.onmessage({ data })
    } else {
      // No server: the update is applied as the client library would apply it.
      const decoder = decoding.createDecoder(bytes)
      if (decoding.readVarUint(decoder) === messageSync) {
        syncProtocol.readSyncMessage(decoder, encoding.createEncoder(), doc, 'room')
      }
    }
    return ''
  },
  fire (id) {
    const timer = timers.get(id)
    if (!timer) return
    if (!timer.repeat) timers.delete(id)
    timer.fn(...timer.args)
  },

  // This member's changes.
  setMapName (name) {
    doc.transact(() => board.set('map', name), local)
  },
  add (key, state) {
    doc.transact(() => {
      const token = new Y.Map()
      for (const field of fields) if (state[field] !== undefined) token.set(field, state[field])
      tokens.set(key, token)
    }, local)
  },
  set (key, state) {
    const token = tokens.get(key)
    if (!(token instanceof Y.Map)) return
    doc.transact(() => {
      for (const field of fields) {
        if (state[field] !== undefined && token.get(field) !== state[field]) token.set(field, state[field])
      }
    }, local)
  },
  // The whole board at once, as the member who hosts it puts it into the room.
  publish (mapName, entries) {
    doc.transact(() => {
      board.set('map', mapName)
      for (const [key, state] of entries) {
        const token = new Y.Map()
        for (const field of fields) if (state[field] !== undefined) token.set(field, state[field])
        tokens.set(key, token)
      }
    }, local)
  },
  // Empties the room's board and names its map, as a board replaced here does.
  reset (mapName) {
    doc.transact(() => {
      for (const key of Array.from(tokens.keys())) tokens.delete(key)
      board.set('map', mapName)
    }, local)
  },
  remove (key) {
    doc.transact(() => tokens.delete(key), local)
  },

  // What others changed since the last call: the keys of the tokens, and whether the map did.
  takeChanges () {
    const result = { keys: Array.from(changedKeys), map: mapChanged }
    changedKeys = new Set()
    mapChanged = false
    return result
  },
  mapName () {
    return board.get('map')
  },
  // A token's fields as they are, or null when it is gone; anything that is not a map of fields
  // comes back as it is, for the program to refuse.
  token (key) {
    const token = tokens.get(key)
    if (token === undefined) return null
    if (!(token instanceof Y.Map)) return { bad: true }
    const state = {}
    for (const [field, value] of token.entries()) {
      state[field] = value instanceof Y.AbstractType ? { bad: true } : value
    }
    return state
  },
  keys () {
    return Array.from(tokens.keys())
  },
  count () {
    return tokens.size
  },

  // Undo of this member's own changes only; changes within half a second (a drag's moves) are
  // one step. What was there before the room was joined is no step.
  forgetUndo () {
    if (!undo) undo = new Y.UndoManager([tokens, board], { trackedOrigins: new Set([local]), captureTimeout: 500 })
    undo.clear()
  },
  undo () { return undo !== null && undo.undo() !== null },
  redo () { return undo !== null && undo.redo() !== null },

  // The whole state, for a test to compare members with.
  stateBytes () {
    return bufferOf(Y.encodeStateAsUpdate(doc))
  }
}
