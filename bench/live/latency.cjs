// Load on a room server: ROOMS rooms of CLIENTS clients each, every client moving a token of its
// own now and then with the real Yjs and y-websocket client. For every move, the time until each
// other client of its room sees it. The floor, in the same run: the same clients and messages of
// the same size through a plain WebSocket server that sends each message on to the others of its
// room. Prints median and 99th percentile of both, and their ratio.
//   NODE_PATH=/usr/share/nodejs node bench/live/latency.cjs [ROOMS] [CLIENTS] [MOVES]
const { spawn } = require('child_process')
const net = require('net')
const WebSocket = require('ws')
const Y = require('yjs')
const { WebsocketProvider } = require('y-websocket')

const ROOMS = Number(process.argv[2] || 10)
const CLIENTS = Number(process.argv[3] || 10)
const MOVES = Number(process.argv[4] || 20)
const INTERVAL_MS = 50
// Every client library listens for the process's exit.
process.setMaxListeners(0)

const freePort = () => new Promise(resolve => {
  const server = net.createServer().listen(0, '127.0.0.1', () => {
    const port = server.address().port
    server.close(() => resolve(port))
  })
})
const sleep = ms => new Promise(resolve => setTimeout(resolve, ms))
const percentile = (values, p) => {
  const sorted = values.slice().sort((a, b) => a - b)
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))]
}

async function yjsRun () {
  const port = await freePort()
  const server = spawn('y-websocket-server', [], {
    env: Object.assign({}, process.env, { HOST: '127.0.0.1', PORT: String(port) }),
    stdio: 'ignore'
  })
  await sleep(1500)
  const latencies = []
  const rooms = []
  for (let r = 0; r < ROOMS; r++) {
    const clients = []
    for (let c = 0; c < CLIENTS; c++) {
      const doc = new Y.Doc()
      const provider = new WebsocketProvider(`ws://127.0.0.1:${port}`, `bench-room-${r}`, doc,
        { WebSocketPolyfill: WebSocket, disableBc: true })
      const tokens = doc.getMap('tokens')
      tokens.observeDeep((events, transaction) => {
        if (transaction.local) return
        for (const event of events) {
          const sent = event.target.get && event.target.get('sent')
          if (typeof sent === 'number') latencies.push(performance.now() - sent)
        }
      })
      clients.push({ doc, provider, tokens })
    }
    rooms.push(clients)
  }
  // Everyone connected and synced, and every client's token there.
  await sleep(2000)
  for (const clients of rooms) {
    clients.forEach((client, c) => {
      client.doc.transact(() => {
        const token = new Y.Map()
        client.tokens.set('t' + c, token)
        token.set('x', 0)
      })
    })
  }
  await sleep(1000)
  latencies.length = 0
  for (let move = 0; move < MOVES; move++) {
    for (const clients of rooms) {
      clients.forEach((client, c) => {
        setTimeout(() => {
          const token = client.tokens.get('t' + c)
          client.doc.transact(() => {
            token.set('x', move)
            token.set('sent', performance.now())
          })
        }, Math.random() * INTERVAL_MS * CLIENTS)
      })
    }
    await sleep(INTERVAL_MS * CLIENTS)
  }
  await sleep(1000)
  for (const clients of rooms) for (const client of clients) client.provider.destroy()
  server.kill()
  return latencies
}

async function echoRun (size) {
  const port = await freePort()
  const server = new WebSocket.Server({ host: '127.0.0.1', port })
  server.on('connection', (socket, request) => {
    socket.room = request.url
    socket.on('message', data => {
      for (const other of server.clients) {
        if (other !== socket && other.room === socket.room && other.readyState === 1) other.send(data)
      }
    })
  })
  const latencies = []
  const sockets = []
  for (let r = 0; r < ROOMS; r++) {
    for (let c = 0; c < CLIENTS; c++) {
      const socket = new WebSocket(`ws://127.0.0.1:${port}/room-${r}`)
      socket.on('message', data => {
        latencies.push(performance.now() - new Float64Array(new Uint8Array(data).slice(0, 8).buffer)[0])
      })
      sockets.push(socket)
    }
  }
  await sleep(1500)
  for (let move = 0; move < MOVES; move++) {
    for (const socket of sockets) {
      setTimeout(() => {
        const message = new Uint8Array(size)
        new Float64Array(message.buffer, 0, 1)[0] = performance.now()
        socket.send(message)
      }, Math.random() * INTERVAL_MS * CLIENTS)
    }
    await sleep(INTERVAL_MS * CLIENTS)
  }
  await sleep(1000)
  for (const socket of sockets) socket.close()
  server.close()
  return latencies
}

async function main () {
  const yjs = await yjsRun()
  // A move's update is some tens of bytes; the floor sends as much.
  const echo = await echoRun(40)
  const line = (name, values) =>
    `${name}: ${values.length} deliveries, median ${percentile(values, 0.5).toFixed(2)} ms, ` +
    `99th percentile ${percentile(values, 0.99).toFixed(2)} ms`
  console.log(`${ROOMS} rooms x ${CLIENTS} clients, ${MOVES} moves each`)
  console.log(line('y-websocket room server', yjs))
  console.log(line('plain WebSocket echo (floor)', echo))
  console.log(`ratio median ${(percentile(yjs, 0.5) / percentile(echo, 0.5)).toFixed(2)}, ` +
    `99th ${(percentile(yjs, 0.99) / percentile(echo, 0.99)).toFixed(2)}`)
  process.exit(0)
}
main()
