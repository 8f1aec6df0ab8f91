// The room engine: the real Yjs document, the y-websocket client and awareness, bundled at build
// time from the system's packages and run inside the program's script engine. The program talks
// to it through `host` (its socket, timers and random source) and the functions on `room`.
//
// The board lives in maps: "board" holds the map's name and its picture's content hash, "steps"
// holds one map per step, "tokens" one map per token and "drawings" one map per drawing, each
// keyed by a random 64-bit id in hex, and "picture" holds the map's picture as PNG bytes for
// members without that map. A token's fields are plain numbers and strings; its places in the
// item list ("l") and in the stacking order ("s") are sort keys, as are a drawing's place in the
// drawing list ("l") and a step's place in the sequence ("o"), so every member derives the same
// orders from the same state. Where a token stands in a step is its field "@" + the step's key
// ([x, y]; none where the step does not show it), and a drawing shown in a step has that field
// set to true: a move in one step and a move in another are two fields, and both stay.
import * as Y from 'yjs'
import { WebsocketProvider } from 'y-websocket'
import * as decoding from 'lib0/decoding'
import * as encoding from 'lib0/encoding'
import * as syncProtocol from 'y-protocols/sync'
import * as awarenessProtocol from 'y-protocols/awareness'

const host = globalThis.host

// Changes made by this member carry this origin; the undo manager tracks only them. The map's
// picture, shared by this member too, is no step to take back.
const local = { local: true }
const sharing = { sharing: true }
const own = transaction => transaction.origin === local || transaction.origin === sharing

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
const drawings = doc.getMap('drawings')
const steps = doc.getMap('steps')
const picture = doc.getMap('picture')
let provider = null
let undo = null

// What changed by others since the program last asked.
let changedKeys = new Set()
let changedDrawings = new Set()
let changedSteps = new Set()
let mapChanged = false
const collect = (root, into) => (events, transaction) => {
  if (own(transaction)) return
  for (const event of events) {
    if (event.target === root) {
      for (const key of event.keysChanged) into().add(key)
    } else if (event.path.length > 0) {
      into().add(String(event.path[0]))
    }
  }
}
tokens.observeDeep(collect(tokens, () => changedKeys))
drawings.observeDeep(collect(drawings, () => changedDrawings))
steps.observeDeep(collect(steps, () => changedSteps))
board.observe((event, transaction) => {
  if (!own(transaction)) mapChanged = true
})
picture.observe((event, transaction) => {
  if (!own(transaction)) mapChanged = true
})

// Refuses, before Yjs applies it, an update that holds what no board holds: content of a kind the
// board never writes, several values in one item, a shared type other than a map, or a map that
// is not the board's.
const roots = new Set(['board', 'tokens', 'drawings', 'steps', 'picture'])
const checkUpdate = update => {
  const decoded = Y.decodeUpdate(update)
  if (decoded.structs.length > host.maxStructs) throw new Error('more items than a board holds')
  // Steps this update would add to those the room has.
  const newSteps = new Set()
  for (const struct of decoded.structs) {
    if (!(struct instanceof Y.Item)) continue
    if (struct.parent === 'steps' && typeof struct.parentSub === 'string' && !steps.has(struct.parentSub)) {
      newSteps.add(struct.parentSub)
      if (steps.size + newSteps.size > host.maxSteps) throw new Error('more steps than a board holds')
    }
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
    } else if (content instanceof Y.ContentBinary) {
      // Only the map's picture is bytes.
      if (struct.parent !== 'picture') throw new Error('bytes where a board holds none')
    } else if (!(content instanceof Y.ContentDeleted)) {
      throw new Error('content of a kind a board never holds')
    }
  }
}

// Looks into a message from the server before the client library reads it.
const messageSync = 0
const messageAwareness = 1
const checkMessage = bytes => {
  const decoder = decoding.createDecoder(bytes)
  if (decoding.readVarUint(decoder) !== messageSync) return
  const step = decoding.readVarUint(decoder)
  // Step 2 and update carry a document update; step 1 only a state vector.
  if (step === 1 || step === 2) checkUpdate(decoding.readVarUint8Array(decoder))
}

const fields = ['k', 'n', 'c', 'g', 't', 'h', 'u', 'l', 's']
const drawingFields = ['o', 'c', 'w', 'd', 'e', 'p', 'l']
const stepFields = ['o', 't']
const rootsByName = { tokens, drawings, steps }

// Undo steps carry the name of the window's step that made them, so Edit > Undo can say which.
const nameOf = item => (item && item.meta.has('name') ? item.meta.get('name') : '')

// Members' pointers on the board, as awareness carries them: what changed since the program last
// asked.
let pointersChanged = false
// Without a server (messages handed in by the program's tests and fuzzing) the members' presence
// is read into an awareness of its own, as the provider's would hold it.
let detachedAwareness = null
const presence = () => {
  if (provider) return provider.awareness
  if (!detachedAwareness) {
    detachedAwareness = new awarenessProtocol.Awareness(doc)
    detachedAwareness.setLocalState(null)
    detachedAwareness.on('change', () => { pointersChanged = true })
  }
  return detachedAwareness
}

// The fields of a state the board writes: its named fields and its places in steps ("@" and a
// step's key).
const namesOf = (state, names) =>
  Object.keys(state).filter(field => names.includes(field) || field.startsWith('@'))
// Puts a map of fields under a key of a root, or sets the fields that differ; a field given as
// null is taken away.
const put = (root, key, state, names) => {
  const map = new Y.Map()
  for (const field of namesOf(state, names)) {
    if (state[field] !== undefined && state[field] !== null) map.set(field, state[field])
  }
  root.set(key, map)
}
const change = (map, state, names) => {
  for (const field of namesOf(state, names)) {
    const value = state[field]
    if (value === undefined) continue
    if (value === null) {
      if (map.has(field)) map.delete(field)
      continue
    }
    const old = map.get(field)
    const same = Array.isArray(value) && Array.isArray(old)
      ? value.length === old.length && value.every((v, i) => v === old[i])
      : old === value
    if (!same) map.set(field, value)
  }
}
const update = (root, key, state, names) => {
  const map = root.get(key)
  if (!(map instanceof Y.Map)) return
  doc.transact(() => change(map, state, names), local)
}
const namesByRoot = new Map([[tokens, fields], [drawings, drawingFields], [steps, stepFields]])
// A map of fields as it is, or null when it is gone; anything that is not a map of plain fields
// comes back marked, for the program to refuse.
const fieldsOf = (root, key) => {
  const map = root.get(key)
  if (map === undefined) return null
  if (!(map instanceof Y.Map)) return { bad: true }
  const state = {}
  for (const [field, value] of map.entries()) {
    state[field] = value instanceof Y.AbstractType ? { bad: true } : value
  }
  return state
}

globalThis.room = {
  connect (serverUrl, roomName, name) {
    provider = new WebsocketProvider(serverUrl, roomName, doc, {
      WebSocketPolyfill: HostSocket,
      disableBc: true,
      maxBackoffTime: host.maxBackoffMs
    })
    provider.awareness.setLocalStateField('user', { name })
    provider.awareness.on('change', () => {
      pointersChanged = true
      host.membersChanged(provider.awareness.getStates().size)
    })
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
      const type = decoding.readVarUint(decoder)
      if (type === messageSync) {
        syncProtocol.readSyncMessage(decoder, encoding.createEncoder(), doc, 'room')
      } else if (type === messageAwareness) {
        awarenessProtocol.applyAwarenessUpdate(presence(), decoding.readVarUint8Array(decoder), 'room')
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
    doc.transact(() => put(tokens, key, state, fields), local)
  },
  set (key, state) {
    update(tokens, key, state, fields)
  },
  addDrawing (key, state) {
    doc.transact(() => put(drawings, key, state, drawingFields), local)
  },
  setDrawing (key, state) {
    update(drawings, key, state, drawingFields)
  },
  removeDrawing (key) {
    doc.transact(() => drawings.delete(key), local)
  },
  // Many changes as one: each [root, key, state] puts or changes a map of fields, or takes the
  // key away when the state is null.
  apply (changes) {
    doc.transact(() => {
      for (const [name, key, state] of changes) {
        const root = rootsByName[name]
        if (!root) continue
        if (state === null) {
          if (root.has(key)) root.delete(key)
          continue
        }
        const map = root.get(key)
        if (map instanceof Y.Map) change(map, state, namesByRoot.get(root))
        else put(root, key, state, namesByRoot.get(root))
      }
    }, local)
  },
  // The whole board at once, as the member who hosts it puts it into the room.
  publish (mapName, entries, drawingEntries) {
    doc.transact(() => {
      board.set('map', mapName)
      for (const [key, state] of entries) put(tokens, key, state, fields)
      for (const [key, state] of drawingEntries) put(drawings, key, state, drawingFields)
    }, local)
  },
  // Empties the room's board, names its map and gives it one step, as a board replaced here does.
  reset (mapName, stepKey) {
    doc.transact(() => {
      for (const key of Array.from(tokens.keys())) tokens.delete(key)
      for (const key of Array.from(drawings.keys())) drawings.delete(key)
      for (const key of Array.from(steps.keys())) steps.delete(key)
      put(steps, stepKey, { o: 0, t: '' }, stepFields)
      board.set('map', mapName)
    }, local)
  },
  remove (key) {
    doc.transact(() => tokens.delete(key), local)
  },
  // The map's picture for members without it: its content hash beside the map's name, and its
  // PNG bytes, put in only when they are not there already.
  setPicture (hash, png) {
    doc.transact(() => {
      if (board.get('hash') !== hash) board.set('hash', hash)
      if (png.byteLength > 0 && picture.get('hash') !== hash) {
        picture.set('png', new Uint8Array(png))
        picture.set('hash', hash)
      }
    }, sharing)
  },
  pictureHash () {
    return board.get('hash')
  },
  // The picture's bytes when they are the picture of that hash, or null.
  picture (hash) {
    const png = picture.get('png')
    if (picture.get('hash') !== hash || !(png instanceof Uint8Array)) return null
    return bufferOf(png)
  },

  // What others changed since the last call: the keys of the tokens and drawings, and whether
  // the map did.
  takeChanges () {
    const result = {
      keys: Array.from(changedKeys),
      drawings: Array.from(changedDrawings),
      steps: Array.from(changedSteps),
      map: mapChanged
    }
    changedKeys = new Set()
    changedDrawings = new Set()
    changedSteps = new Set()
    mapChanged = false
    return result
  },
  mapName () {
    return board.get('map')
  },
  // A token's fields as they are, or null when it is gone; anything that is not a map of fields
  // comes back as it is, for the program to refuse.
  token (key) {
    return fieldsOf(tokens, key)
  },
  drawing (key) {
    return fieldsOf(drawings, key)
  },
  step (key) {
    return fieldsOf(steps, key)
  },
  stepKeys () {
    return Array.from(steps.keys())
  },
  keys () {
    return Array.from(tokens.keys())
  },
  drawingKeys () {
    return Array.from(drawings.keys())
  },
  count () {
    return tokens.size
  },

  // Undo of this member's own changes only; changes within half a second (a drag's moves) are
  // one step. What was there before the room was joined is no step.
  forgetUndo () {
    if (!undo) {
      undo = new Y.UndoManager([tokens, drawings, steps, board], { trackedOrigins: new Set([local]), captureTimeout: 500 })
      // A step taken back or done again keeps its name on the other stack.
      undo.on('stack-item-popped', event => {
        const other = event.type === 'undo' ? undo.redoStack : undo.undoStack
        const top = other[other.length - 1]
        if (top && !top.meta.has('name') && event.stackItem.meta.has('name')) top.meta.set('name', event.stackItem.meta.get('name'))
      })
    }
    undo.clear()
  },
  // The window finished a step of this name: what this member changed since the last step is
  // that step. A step that joins the last (a held key's repeats) stays one with it.
  stepDone (name, joined) {
    if (!undo) return
    const top = undo.undoStack[undo.undoStack.length - 1]
    if (top && !top.meta.has('name')) top.meta.set('name', name)
    if (!joined) undo.stopCapturing()
  },
  undo () { return undo !== null && undo.undo() !== null },
  redo () { return undo !== null && undo.redo() !== null },
  canUndo () { return undo !== null && undo.canUndo() },
  canRedo () { return undo !== null && undo.canRedo() },
  undoName () { return undo ? nameOf(undo.undoStack[undo.undoStack.length - 1]) : '' },
  redoName () { return undo ? nameOf(undo.redoStack[undo.redoStack.length - 1]) : '' },

  // This member's pointer on the board, in map coordinates, or none; with the room key of the
  // token it drags, if any, or the fields of a new token it drags from the palette, and the key
  // of the step it drags in.
  setPointer (x, y, token, step, placing) {
    const pointer = { x, y }
    if (token) Object.assign(pointer, { token, step })
    else if (placing) Object.assign(pointer, { placing, step })
    if (provider) provider.awareness.setLocalStateField('pointer', pointer)
  },
  hidePointer () {
    if (provider) provider.awareness.setLocalStateField('pointer', null)
  },
  // The other members' pointers when they changed since the last call, else null: each as the
  // member's awareness state holds it, for the program to check.
  takePointers () {
    if (!pointersChanged) return null
    pointersChanged = false
    const result = []
    presence().getStates().forEach((state, client) => {
      if (client === doc.clientID || !state || typeof state !== 'object') return
      const user = state.user
      const pointer = state.pointer
      if (!pointer || typeof pointer !== 'object') return
      result.push({ id: client, name: user && typeof user === 'object' ? user.name : undefined, x: pointer.x, y: pointer.y, token: pointer.token, step: pointer.step, placing: pointer.placing })
    })
    return result
  },

  // The whole state, for a test to compare members with.
  stateBytes () {
    return bufferOf(Y.encodeStateAsUpdate(doc))
  }
}
